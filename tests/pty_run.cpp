/*
 * Forks a program onto the slave side of a pseudo-terminal while the calling process holds the
 * master and plays the terminal. Nothing runs in the background: output is collected, queries are
 * matched and delayed answers are typed only inside ReadUntil and Wait, which both loop over
 * ReadAvailable. Start comes first, since the other calls use the descriptors and process id it
 * sets. A status_ of -1 means the child has not been reaped, which both Wait and the destructor
 * rely on.
 */
#include "tests/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// A variable set to the empty string counts as unset.
const char* AppBinary() {
    const char* other = std::getenv("TOVASKEL_APP");
    return other && *other ? other : TOVASKEL_APP_BINARY;
}

int AppSignalNumber(const char* name, int here) {
    const std::string variable = std::string("TOVASKEL_APP_") + name;
    const char* there = std::getenv(variable.c_str());
    return there && *there ? std::atoi(there) : here;
}

PtyRun::~PtyRun() {
    // A child already reaped by Wait is left alone, because its process id may since belong to
    // another process.
    if (pid_ > 0 && status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool PtyRun::Start(const std::string& program, const std::string& workDir) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The modes at start are read before the program runs: read after, they
    // could already be the program's own.
    int terminal = -1;
    if (openpty(&master_, &terminal, nullptr, nullptr, &ws) != 0) return false;
    tcgetattr(terminal, &startModes_);
    pid_ = fork();
    if (pid_ < 0) {
        close(terminal);
        return false;
    }
    // The child leaves only by execve or _exit, so the test's exit handlers and buffered output
    // never run twice. Wait reports a failed setup or execve as exit status 127.
    if (pid_ == 0) {
        close(master_);
        if (login_tty(terminal) != 0) _exit(127);
        if (chdir(workDir.c_str()) != 0) _exit(127);
        // A program ended by a signal leaves no core file among the files a test finds in workDir.
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (openFilesLimit >= 0) {
            // Only the terminal's three are open, whatever the test has open.
            close_range(3, ~0U, 0);
            const struct rlimit files {static_cast<rlim_t>(openFilesLimit), static_cast<rlim_t>(openFilesLimit)};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + workDir};
        for (const std::string& e : environment) env.push_back(e);
        std::vector<char*> envp;
        // The pointers are taken once env is complete: a later push_back could move the strings
        // and leave envp dangling.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    slave_ = terminal;  // kept open, so that the tty outlives the program
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The drain loop in ReadAvailable relies on this: read fails once nothing is left, instead of
    // blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    answeredUpTo_.assign(answers.size(), 0);
    return true;
}

// Matching and answering run even when poll times out, so a delayed answer goes out while the
// program is silent.
void PtyRun::ReadAvailable(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            output_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Entries present at Start search from offset 0, ones added later from answerFrom. Replacing
    // an entry in place keeps the position of the old one.
    if (answeredUpTo_.size() < answers.size()) answeredUpTo_.resize(answers.size(), answerFrom);
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string& query = answers[i].first;
        // The search covers all collected output, so a query split between two reads is found once
        // its rest arrives. Moving past each match answers it once: a 3-byte query found at 40
        // resumes the search at 43.
        for (size_t at = output_.find(query, answeredUpTo_[i]); at != std::string::npos;
             at = output_.find(query, answeredUpTo_[i])) {
            answeredUpTo_[i] = at + query.size();
            dueAnswers_.emplace_back(std::chrono::steady_clock::now() + answerDelay, answers[i].second);
        }
    }
    // Answers whose time has come, in the order of their queries.
    while (!dueAnswers_.empty() && dueAnswers_.front().first <= std::chrono::steady_clock::now()) {
        Type(dueAnswers_.front().second);
        dueAnswers_.erase(dueAnswers_.begin());
    }
}

// Output already collected is tested before any read, so an earlier match returns at once. A
// predicate that is always false makes this a timed read.
bool PtyRun::ReadUntil(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!ready(output_)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        ReadAvailable(20);
    }
    return true;
}

void PtyRun::Type(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
        // A full input queue also ends the loop, as the master is non-blocking; the remaining
        // bytes are not sent.
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
}

void PtyRun::Signal(int signal) { kill(pid_, signal); }

void PtyRun::Resize(int newColumns, int newRows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(newColumns);
    ws.ws_row = static_cast<unsigned short>(newRows);
    ioctl(master_, TIOCSWINSZ, &ws);
    // Sent after the size is set, so a handler that asks for the size gets the new one.
    kill(pid_, SIGWINCH);
}

int PtyRun::Wait(std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (status_ == -1 && std::chrono::steady_clock::now() < end) {
        // Reading goes on while waiting, as a program blocked on a full terminal buffer would
        // never exit.
        ReadAvailable(20);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    // Picks up what the program wrote between the last read and its exit.
    ReadAvailable(0);
    // The terminal still answers what it was asked, program or not.
    while (status_ != -1 && !dueAnswers_.empty()) ReadAvailable(5);
    return status_;
}

int PtyRun::UnreadInput() const {
    // In canonical mode only whole lines count: the tty is looked at raw.
    struct termios saved {};
    tcgetattr(slave_, &saved);
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // TCSANOW leaves pending input in place; a flushing change would discard the very bytes being
    // counted.
    tcsetattr(slave_, TCSANOW, &raw);
    int n = 0;
    const int got = ioctl(slave_, FIONREAD, &n);
    tcsetattr(slave_, TCSANOW, &saved);
    return got == 0 ? n : -1;
}

struct termios PtyRun::Modes() const {
    struct termios t {};
    // On Linux the master reports the modes of the slave side, which are those the program sets.
    tcgetattr(master_, &t);
    return t;
}

char LastPrivateMode(const std::string& bytes, int mode) {
    const std::string prefix = "\x1b[?" + std::to_string(mode);
    char last = 0;
    for (size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        // The byte right after the number must be h or l, so looking for mode 104 passes over
        // "?1049h", where that byte is 9.
        const char c = at + prefix.size() < bytes.size() ? bytes[at + prefix.size()] : 0;
        if (c == 'h' || c == 'l') last = c;
    }
    return last;
}
