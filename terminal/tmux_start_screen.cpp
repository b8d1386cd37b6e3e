// tmux is run once, without a shell, with a fixed argument list; it prints
// the cursor and the pane's size on a first line and then the capture. What
// it prints stays in this process's memory and is wiped once read.
#include "terminal/tmux_start_screen.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/machine.h"
#include "terminal/pane_capture.h"
#include "terminal/wait.h"

extern char** environ;

namespace {

// Room for the capture of a large pane in many colours; more than this
// counts as a failure.
constexpr size_t kCaptureBytes = 1 << 20;

// Module state
char CaptureText[kCaptureBytes];
PaneScreen Captured;

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A pane id as tmux gives it in TMUX_PANE: '%' and digits.
bool IsPaneId(const char* pane) {
    if (!pane || pane[0] != '%' || !pane[1] || std::strlen(pane) > 16) return false;
    for (const char* p = pane + 1; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The first executable "tmux" in PATH's absolute directories.
bool FindTmux(char (&path)[PATH_MAX]) {
    const char* dirs = std::getenv("PATH");
    if (!dirs) return false;
    while (*dirs) {
        const char* colon = std::strchr(dirs, ':');
        const size_t n = colon ? static_cast<size_t>(colon - dirs) : std::strlen(dirs);
        // Empty and relative entries would run whatever the current folder holds.
        if (n > 0 && dirs[0] == '/' && n + sizeof "/tmux" <= sizeof path) {
            std::memcpy(path, dirs, n);
            std::memcpy(path + n, "/tmux", sizeof "/tmux");
            if (access(path, X_OK) == 0) return true;
        }
        if (!colon) break;
        dirs = colon + 1;
    }
    return false;
}

// Runs the command and reads what it prints into CaptureText until it ends,
// or kills it at the deadline. Returns the byte count, or -1.
long RunToDeadline(const char* path, char* const argv[], int64_t deadline) {
    int out[2];
    if (!OpenPipe(out, false)) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    const int spawned = posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }

    size_t length = 0;
    bool ended = false;  // the output reached its end
    while (!ended && NowNs() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        const int64_t left = deadline - NowNs();
        const int ready = WaitForEvents(&p, 1, left > 0 ? left : 0);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = read(out[0], CaptureText + length, kCaptureBytes - length);
        if (n > 0) {
            length += static_cast<size_t>(n);
            if (length == kCaptureBytes) break;  // too much
        } else if (n == 0) {
            ended = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    close(out[0]);

    int status = 0;
    bool exited = false;
    while (ended && !exited && NowNs() < deadline) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exited = true;
        } else if (r < 0 && errno != EINTR) {
            break;
        } else {
            const timespec tick{0, 1000000};
            nanosleep(&tick, nullptr);
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::memset(CaptureText, 0, length);
        return -1;
    }
    return static_cast<long>(length);
}

}  // namespace

bool TakeStartScreenFromTmuxAt(const char* path, const char* pane, int timeoutMs) {
    if (!IsPaneId(pane)) return false;
    const int64_t deadline = NowNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    char paneArgument[20];
    std::strcpy(paneArgument, pane);
    char* const argv[] = {
        const_cast<char*>("tmux"),
        const_cast<char*>("display-message"), const_cast<char*>("-p"), const_cast<char*>("-t"), paneArgument,
        const_cast<char*>("#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}"),
        const_cast<char*>(";"),
        const_cast<char*>("capture-pane"), const_cast<char*>("-p"), const_cast<char*>("-e"),
        const_cast<char*>("-N"), const_cast<char*>("-t"), paneArgument,
        nullptr,
    };
    const long length = RunToDeadline(path, argv, deadline);
    if (length < 0) return false;
    const bool read = ParsePaneReport(CaptureText, static_cast<size_t>(length), Captured);
    std::memset(CaptureText, 0, static_cast<size_t>(length));
    if (!read) return false;

    pc::SetUpMachine([](pc::Machine& m) {
        std::memcpy(m.cells, Captured.cells, sizeof m.cells);
        m.cursorColumn = Captured.cursorColumn;
        m.cursorRow = Captured.cursorRow;
        ++m.changes;
    });
    std::memset(&Captured, 0, sizeof Captured);
    return true;
}

void TakeStartScreenFromTmux() {
    const char* server = std::getenv("TMUX");
    const char* pane = std::getenv("TMUX_PANE");
    if (!server || !*server || !IsPaneId(pane)) return;
    char path[PATH_MAX];
    if (!FindTmux(path)) return;
    TakeStartScreenFromTmuxAt(path, pane, kTmuxCaptureMs);
}
