/*
 * Runs a program on a pseudo-terminal through a launcher and measures its output as it arrives.
 * PtyStart forks the launcher and learns the program's pid from a pipe. PtyPump then reads the
 * terminal, at a limited rate where one is set, and Take hands the bytes to WireFeed, records
 * finished frames and types back answers to terminal queries. Reap collects the launcher and reads
 * the program's wait status and usage from the same pipe. Output is read and queries are answered
 * only while PtyPump runs, so a wait for the program has to go through it.
 */
#include "bench/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/replay.h"

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool PtyStart(PtyRun& run, const std::string& launcher, const std::string& program, const std::string& workDir,
              const std::vector<std::string>& extraEnv, std::string& error) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct winsize size {};
    size.ws_col = kWireColumns;
    size.ws_row = kWireRows;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        error = std::string("forkpty: ") + std::strerror(errno);
        return false;
    }
    // The child can report trouble only by its exit code, 126 for a failed setup step and 127 for
    // a failed exec; the parent just sees the pipe end without a pid.
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        for (const std::string& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (dup2(report[1], 3) != 3) _exit(126);  // dup2 clears close-on-exec
        execl(launcher.c_str(), launcher.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the read below would never see end of file when the launcher dies before it
    // sends a pid, because the parent itself would still hold the pipe open for writing.
    close(report[1]);
    run.launcher = pid;
    run.report = report[0];
    run.master = master;
    // With the master non-blocking, a read in PtyPump or a write in PtyWrite returns EAGAIN
    // instead of hanging.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    pid_t programPid = -1;
    if (read(run.report, &programPid, sizeof programPid) != static_cast<ssize_t>(sizeof programPid)) {
        error = "the launcher did not start " + program;
        return false;
    }
    run.pid = programPid;
    return true;
}

namespace {

// One read can hold several frames and one frame can span several reads, so the bytes are fed in
// stretches that end at each frame's end marker.
void Take(PtyRun& run, const char* bytes, size_t length, int64_t ns) {
    run.bytesRead += length;
    if (run.keepBytes) run.bytes.append(bytes, length);
    while (length > 0) {
        const uint64_t begun = run.reader.framesBegun;
        bool ended = false;
        const size_t used = WireFeed(run.reader, bytes, length, ended);
        // The start time lives in run because the end marker may come in a later read: begun in a
        // read at 1000 and ended in one at 5000, a frame gets ns 1000 and endNs 5000.
        if (run.reader.framesBegun != begun) run.frameStartNs = ns;
        if (ended) {
            PtyFrame f;
            f.ns = run.frameStartNs;
            f.endNs = ns;
            f.rows = run.reader.rowsWritten;
            f.window = WireWroteIn(run.reader, kWindowLeft, kWindowRow, kWindowRight, kWindowRow);
            f.outside = WireWroteOutside(run.reader, kWindowLeft, kWindowRow, kWindowRight, kWindowRow);
            f.cells = run.reader.cellsWritten;
            f.bytes = run.reader.frameBytes;
            run.frames.push_back(f);
        }
        bytes += used;
        length -= used;
    }
    // The terminal answers as it reads: an xterm that has synchronized update.
    for (; run.answeredSynchronized < run.reader.synchronizedRequests; ++run.answeredSynchronized)
        PtyWrite(run, "\x1b[?2026;2$y");
    for (; run.answeredAttributes < run.reader.attributeRequests; ++run.answeredAttributes)
        PtyWrite(run, "\x1b[?64;1;2;6;22c");
}

// When the launcher has ended, the program's status and resource use are in
// its report.
void Reap(PtyRun& run, int options) {
    // A launcher can be collected only once. With WNOHANG, waitpid gives 0 while it still runs,
    // which leaves everything for a later call.
    if (run.exited || run.launcher < 0) return;
    int status = 0;
    if (waitpid(run.launcher, &status, options) != run.launcher) return;
    run.exited = true;
    // The status comes before the usage in the pipe, so the reads must keep this order. If either
    // is cut short, status becomes -1 and the usage zero.
    if (read(run.report, &run.status, sizeof run.status) != static_cast<ssize_t>(sizeof run.status) ||
        read(run.report, &run.usage, sizeof run.usage) != static_cast<ssize_t>(sizeof run.usage)) {
        run.status = -1;
        run.usage = {};
    }
    close(run.report);
    run.report = -1;
}

// The bytes that the link lets through now; a burst is at most a millisecond's
// worth, or 64 bytes on the slowest links.
size_t Allowance(PtyRun& run, int64_t now) {
    if (run.rate <= 0) return 65536;
    // At 9600 bytes a second a millisecond is worth 9.6 bytes, so the burst is 64; at 1,000,000 it
    // is 1000.
    const double burst = run.rate / 1000 > 64 ? run.rate / 1000 : 64;
    // The first call only starts the clock, so no credit builds up for the time before it.
    if (run.tokensAtNs == 0) run.tokensAtNs = now;
    run.tokens += run.rate * static_cast<double>(now - run.tokensAtNs) / 1e9;
    run.tokensAtNs = now;
    if (run.tokens > burst) run.tokens = burst;
    return run.tokens >= 1 ? static_cast<size_t>(run.tokens) : 0;
}

}  // namespace

void PtyPump(PtyRun& run, int64_t deadlineNs) {
    char buffer[65536];
    for (;;) {
        int64_t now = NowNs();
        if (run.master < 0) return;
        size_t allowed = Allowance(run, now);
        // With 0.25 of a token at 1000 bytes a second, the missing 0.75 takes 750,000 ns; the 1
        // added makes up for rounding down.
        if (allowed == 0) {
            // Until the link has room for a byte.
            const int64_t wait = static_cast<int64_t>((1 - run.tokens) / run.rate * 1e9) + 1;
            // The next byte would fall after the deadline, so only the time left is slept out; the
            // part of a token already earned stays in run for the next call.
            if (now + wait > deadlineNs) {
                if (deadlineNs > now) {
                    timespec t{0, static_cast<long>(deadlineNs - now)};
                    nanosleep(&t, nullptr);
                }
                return;
            }
            timespec t{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
            nanosleep(&t, nullptr);
            continue;
        }
        if (allowed > sizeof buffer) allowed = sizeof buffer;
        // Once the deadline has passed the poll gets a zero timeout, so output already waiting is
        // still taken and the loop ends when nothing is ready.
        const int64_t left = deadlineNs - now;
        pollfd p{run.master, POLLIN, 0};
        timespec timeout{left > 0 ? static_cast<time_t>(left / 1'000'000'000) : 0,
                         left > 0 ? static_cast<long>(left % 1'000'000'000) : 0};
        const int ready = ppoll(&p, 1, &timeout, nullptr);
        if (ready > 0) {
            const ssize_t n = read(run.master, buffer, allowed);
            now = NowNs();
            if (n > 0) {
                // Only the bytes that came are charged, not the whole allowance.
                if (run.rate > 0) run.tokens -= static_cast<double>(n);
                Take(run, buffer, static_cast<size_t>(n), now);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // EIO: the program has closed the terminal.
            close(run.master);
            run.master = -1;
            Reap(run, 0);
            return;
        }
        if (left <= 0) return;
    }
}

bool PtyEnded(PtyRun& run) {
    Reap(run, WNOHANG);
    return run.exited;
}

// The test is the closed master and not run.exited, because the launcher can be reaped while
// output is still queued in the terminal.
bool PtyDrain(PtyRun& run, int64_t timeoutNs) {
    const int64_t deadline = NowNs() + timeoutNs;
    while (run.master >= 0 && NowNs() < deadline) PtyPump(run, NowNs() + 10'000'000 < deadline ? NowNs() + 10'000'000 : deadline);
    return run.master < 0;
}

// While the terminal's input is full this keeps retrying; on another error the rest of the string
// is dropped without a word to the caller.
void PtyWrite(PtyRun& run, const char* bytes) {
    size_t length = std::strlen(bytes);
    while (length > 0) {
        const ssize_t n = write(run.master, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

// The first number in schedstat is the time spent on the CPU in ns. The file goes away with the
// process, so sample it while the program still runs.
int64_t PtyCpuNs(const PtyRun& run) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(run.pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long long ns = 0;
    if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
    std::fclose(f);
    return ns;
}

long PtyPeakRssKb(const PtyRun& run) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(run.pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    // Lines that do not start with VmHWM leave kb at 0; "VmHWM: 5120 kB" gives 5120.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

bool PtyFinish(PtyRun& run, int signal, int64_t timeoutNs) {
    if (signal && !run.exited) kill(run.pid, signal);
    const int64_t deadline = NowNs() + timeoutNs;
    // Output has to be read during the wait, since a program blocked on a full terminal could not
    // get as far as ending.
    while (!run.exited && NowNs() < deadline) {
        PtyPump(run, NowNs() + 10'000'000);
        Reap(run, WNOHANG);
    }
    if (!run.exited) {
        kill(run.pid, SIGKILL);
        PtyPump(run, NowNs() + 100'000'000);
        Reap(run, 0);
        if (run.master >= 0) close(run.master);
        run.master = -1;
        return false;
    }
    // The launcher may have been reaped with the master still open. What is unread then is lost,
    // so call PtyDrain first where the last output matters.
    if (run.master >= 0) close(run.master);
    run.master = -1;
    return true;
}
