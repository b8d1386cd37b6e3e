// tovaskel-bench-door: what a door session (--door) costs the machine that
// serves it: CPU and memory of sessions waiting on the title menu, alone and
// many at once, and of one whole form, each played by this program as a
// telnet peer on a socket pair, in real time.
//
// Usage: tovaskel-bench-door [SESSIONS]  (the sessions at once, default 25)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIdleSeconds = 10;
constexpr char kMenuShown[] = "dos!]";
// The telnet window-size subnegotiation: IAC SB NAWS, width 0x0050 = 80, height 0x0019 = 25, IAC
// SE. The length is given because the string holds zero bytes, at the first of which it would
// otherwise end.
const std::string kNaws80x25("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9);

std::string TempDir() {
    char path[] = "/tmp/tovaskel-bench-door-XXXXXX";
    return mkdtemp(path) ? path : "/tmp";
}

struct Session {
    pid_t pid = -1;
    int fd = -1;
    std::string out;
};

// Both socket ends are close-on-exec, but the copies dup2 puts on 0 and 1 are not, so the program
// keeps just those and no session holds another's socket open. A child that cannot be set up or
// run exits with 127.
Session Start(const std::string& dir) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::exit(1);
    Session s;
    s.pid = fork();
    if (s.pid == 0) {
        setsid();
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (dup2(pair[1], 0) < 0 || dup2(pair[1], 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
        execl(TOVASKEL_BENCH_APP, TOVASKEL_BENCH_APP, "--door", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    s.fd = pair[0];
    // Send must not block in write while the session is itself blocked on output nobody reads.
    fcntl(s.fd, F_SETFL, O_NONBLOCK);
    return s;
}

void Drain(Session& s, int ms) {
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char chunk[65536];
    const ssize_t n = read(s.fd, chunk, sizeof chunk);
    if (n > 0) s.out.append(chunk, static_cast<size_t>(n));
}

// Reads between writes, so that the two sides cannot each wait for the other with full buffers.
void Send(Session& s, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(s.fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        Drain(s, n > 0 ? 0 : 10);
    }
}

// Searches everything received so far, so text that came before the call counts too; gives up
// after 30 seconds.
bool WaitFor(Session& s, const char* text) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (s.out.find(text) == std::string::npos && Clock::now() < end) Drain(s, 20);
    return s.out.find(text) != std::string::npos;
}

// User and system time so far, in ms.
double CpuMs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold blanks or parentheses, so counting starts
    // after the last ')'. Skipping two characters leads to field 3; fields 14 and 15 are in clock
    // ticks: at 100 a second, 7 ticks make 70 ms.
    const size_t paren = all.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream rest(all.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/smaps_rollup or status, in KiB.
long Kib(pid_t pid, const char* file, const char* name) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    // The colon is checked so that Pss does not match Pss_Anon. atol skips the blanks and stops at
    // the unit; a missing file or field gives 0.
    const size_t n = std::strlen(name);
    while (std::getline(f, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return 0;
}

void End(Session& s) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    close(s.fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int many = argc > 1 ? std::atoi(argv[1]) : 25;
    const std::string dir = TempDir();
    std::signal(SIGPIPE, SIG_IGN);

    // Sessions waiting on the title menu, all at once.
    std::vector<Session> sessions;
    for (int i = 0; i < many; ++i) {
        sessions.push_back(Start(dir));
        Send(sessions.back(), kNaws80x25);
    }
    for (Session& s : sessions)
        if (!WaitFor(s, kMenuShown)) return std::fprintf(stderr, "a session never showed its menu\n"), 1;
    // Taken once every menu is up, which keeps start-up out of the CPU difference.
    std::vector<double> before;
    for (Session& s : sessions) before.push_back(CpuMs(s.pid));
    const auto idleEnd = Clock::now() + std::chrono::seconds(kIdleSeconds);
    // Output is read throughout, or a full socket buffer could stall a session and make it look
    // cheaper than it is.
    while (Clock::now() < idleEnd)
        for (Session& s : sessions) Drain(s, 1);
    double cpu = 0;
    long pss = 0, rss = 0;
    // Read while the sessions still run: their /proc entries go once End has reaped them.
    for (size_t i = 0; i < sessions.size(); ++i) {
        cpu += CpuMs(sessions[i].pid) - before[i];
        pss += Kib(sessions[i].pid, "smaps_rollup", "Pss");
        rss += Kib(sessions[i].pid, "smaps_rollup", "Rss");
    }
    size_t bytes = 0;
    for (Session& s : sessions) bytes += s.out.size();
    for (Session& s : sessions) End(s);
    const double n = static_cast<double>(many);
    std::printf("door sessions on the title menu: %d at once for %d s\n", many, kIdleSeconds);
    // Milliseconds over seconds times ten is a percentage: 50 ms in 10 s gives 50 / 100 = 0.50 %.
    std::printf("  CPU per idle session:      %.2f %% of a core\n", cpu / n / (kIdleSeconds * 10.0));
    std::printf("  resident per session:      %ld KiB (proportional share %ld KiB)\n", rss / many, pss / many);
    std::printf("  sessions per GB:           %.0f (by proportional share)\n", 1024.0 * 1024.0 / (static_cast<double>(pss) / n));
    std::printf("  bytes sent per session:    %.0f (start-up, the fade and %d s of the message)\n",
                static_cast<double>(bytes) / n, kIdleSeconds);

    // One whole form, typed at once after the menu.
    Session s = Start(dir);
    Send(s, kNaws80x25);
    if (!WaitFor(s, kMenuShown)) return 1;
    Send(s, "\r");
    // The cursor being turned on is the sign that the form takes input. WaitFor searches all
    // output, so this holds only while nothing earlier turns it on.
    if (!WaitFor(s, "\x1b[?25h")) return 1;
    const char* answers[15] = {"Jo Sample", "josample", "none", "19", "555-0142", "none", "a local club", "4",
                               "I like to draw ANSI art", "and want to learn more.", "", "", "", "", ""};
    for (int i = 0; i < 14; ++i) Send(s, std::string(answers[i]) + "\r");
    // The last answer goes without its Return, which keeps the session alive until its peak memory
    // has been read from /proc.
    Send(s, answers[14]);
    const auto settle = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < settle) Drain(s, 10);
    const long peak = Kib(s.pid, "status", "VmHWM");
    Send(s, "\r");
    int status = 0;
    // Output is still read while waiting, so the session can finish writing and exit. The usage
    // wait4 fills in covers the whole life of the process, start-up included.
    rusage usage{};
    while (wait4(s.pid, &status, WNOHANG, &usage) == 0) Drain(s, 10);
    close(s.fd);
    const double formCpu =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    std::printf("one whole form through the door (status %d)\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  CPU for the session:       %.0f ms\n", formCpu);
    std::printf("  peak resident size:        %ld KiB\n", peak);
    std::printf("  bytes sent:                %zu\n", s.out.size());
    std::string cleanup = "rm -rf '" + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
