#include "terminal/way_back.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/told.h"
#include "terminal/door.h"
#include "terminal/output.h"
#include "terminal/service.h"
#include "terminal/tty.h"
#include "terminal/wait.h"
#include "vt/render.h"

namespace {

// On the way out a terminal that takes nothing for this long is given up on
// (the tty frees room in chunks of some 8 KB, 8 s apart at 9,600 baud).
constexpr int kStallMs = 30000;
// The answers to the requests that acknowledge frames, still owed on the way
// back, are read for at most this long before the tty's modes go back: at
// the end, while the terminal reads its last frames; at once, only for a
// request it has already read (the rest were dropped with the tty's queue).
constexpr int64_t kAnswersAtEndNs = 3000000000;
constexpr int64_t kAnswersAtOnceNs = 50000000;
// Every signal whose default action ends the program: the terminal is given
// back first, then the program ends as that signal ends it. Those sent from
// outside are taken where the program can be shown (and the real-time
// signals with them); those of a fault act at once, in the handler.
// Those that not every system has, or that end a program only on Linux
// (SIGIO is ignored by default on the BSDs and macOS), where they are.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
#ifdef SIGXCPU
                               SIGXCPU,
#endif
#ifdef SIGVTALRM
                               SIGVTALRM,
#endif
#ifdef SIGPROF
                               SIGPROF,
#endif
#if defined(__linux__) && defined(SIGPWR)
                               SIGPWR,
#endif
#if defined(__linux__) && defined(SIGIO)
                               SIGIO,
#endif
#if defined(__linux__) && defined(SIGSTKFLT)
                               SIGSTKFLT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
#ifdef SIGTRAP
                                 SIGTRAP,
#endif
#ifdef SIGSYS
                                 SIGSYS,
#endif
};
// The real-time signals, where the system has them (macOS has none).
#if defined(SIGRTMIN) && defined(SIGRTMAX)
int FirstRealTimeSignal() { return SIGRTMIN; }
int LastRealTimeSignal() { return SIGRTMAX; }
#else
int FirstRealTimeSignal() { return 1; }
int LastRealTimeSignal() { return 0; }
#endif
// These end the program as well when they are sent from outside. The kernel
// also raises them for a write of our own, to a pipe or socket closed at its
// other end or past the file size limit: that one is passed over, so that the
// write's own error is what the program acts on (a record that cannot be
// written whole still ends in the run-time error report).
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

// Whether the terminal is ours, what gives it back, and the signals noted;
// WayBackReset puts it back whole. The handlers read the rest, prepared
// before they can run, and write only the flags, each a volatile sig_atomic_t.
struct WayBackState {
    bool taken = false;           // the alternate screen is ours
    char leaveBytes[512] = {};    // what gives the terminal back, ready for a signal handler
    size_t leaveLength = 0;
    char leaveCutBytes[512] = {}; // the same after a frame cut short
    size_t leaveCutLength = 0;
    int wakePipe[2] = {-1, -1};
    volatile sig_atomic_t endSignal = 0;  // a signal that ends the program
    volatile sig_atomic_t stopAsked = 0;  // SIGTSTP
    volatile sig_atomic_t continued = 0;  // SIGCONT
    volatile sig_atomic_t resized = 0;    // SIGWINCH
};

WayBackState Back;

void Wake() {
    const int saved = errno;
    const char c = 0;
    [[maybe_unused]] const ssize_t n = write(Back.wakePipe[1], &c, 1);
    errno = saved;
}

// The sequences that give the terminal back, now: with the end of a frame
// first when a frame's bytes were on their way (its rest is dropped, or the
// tty's queue was).
void WriteLeaveNow() {
    if (!FrameOnItsWay() && WriteNow(Back.leaveBytes, Back.leaveLength)) {
        DropQueue();
        return;
    }
    WriteAhead(Back.leaveCutBytes, Back.leaveCutLength);
}

// Ends the program as the signal does, by its default action; the signal
// may be blocked (in its own handler): it is let through first, or the raise
// would only leave it pending. Async-signal-safe.
[[noreturn]] void DieBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void OnEndSignal(int signal) {
    if (Back.endSignal) {
        // A second one while the first waits: the program is not getting to
        // it, so the terminal is put right from here and the program ends as
        // this signal ends it.
        GiveTerminalBack(WayBack::FromHandler);
        DieBySignal(signal);
    }
    Back.endSignal = signal;
    Wake();
}

// SIGPIPE or SIGXFSZ: raised by the kernel for our own write (sent "by the
// user" that is this process), or sent from outside.
void OnWriteSignal(int signal, siginfo_t* info, void*) {
    if (info->si_code == SI_USER && info->si_pid == getpid()) return;
    OnEndSignal(signal);
}

void OnCrash(int signal) {
    GiveTerminalBack(WayBack::FromHandler);
    // SA_RESETHAND put the default action back: the signal ends the program.
    raise(signal);
}

void OnStop(int) {
    Back.stopAsked = 1;
    Wake();
}

void OnContinue(int) {
    Back.continued = 1;
    Wake();
}

void OnResize(int) {
    Back.resized = 1;
    Wake();
}

void Install(int signal, void (*handler)(int), int flags) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Whatever ends the program without HostEnd still gives the terminal back.
void GiveBackAtExit() { GiveTerminalBack(WayBack::AtOnce); }

// The end: the sequences after the last frame, then the printed screen.
void GiveBackAtEnd(bool printScreen) {
    WriteTty(FrameBuffer(), RenderLeave(FrameBuffer(), kRenderBufferBytes));
    // Until the leave is all out the terminal is still ours: a signal or a
    // stall meanwhile sends it again whole.
    if (!DrainQueue()) return GiveTerminalBack(WayBack::AtOnce);
    Back.taken = false;
    bool drained = true;
    if (printScreen) {
        WriteTty(FrameBuffer(), RenderPrintScreen(FrameBuffer(), kRenderBufferBytes));
        drained = DrainQueue();
        // A printed screen cut short ends in plain colours on a line of its
        // own, whatever sequence it was cut in, so the shell's prompt is
        // shown as it should.
        if (!drained) WriteAhead("\x1b[0m\r\n", 6);
    }
    AwaitAcknowledgements(kAnswersAtEndNs);
    RestoreModes(drained);
}

}  // namespace

void GiveTerminalBack(WayBack way) {
    switch (way) {
        case WayBack::FromHandler:
            if (Back.taken) WriteLeaveNow();
            RestoreModes(false);
            return;
        case WayBack::AtOnce:
            if (Back.taken) {
                DropUnacknowledged();
                WriteLeaveNow();
                RenderForget();
                AwaitAcknowledgements(kAnswersAtOnceNs);
            }
            DropQueue();
            Back.taken = false;
            RestoreModes(false);
            return;
        case WayBack::AtEnd:
        case WayBack::AtEndPrintingScreen:
            if (!Back.taken) return GiveTerminalBack(WayBack::AtOnce);
            GiveBackAtEnd(way == WayBack::AtEndPrintingScreen);
            return;
    }
}

void WayBackReset() { Back = {}; }

void InstallSignals() {
    if (!OpenPipe(Back.wakePipe, true)) {
        std::fprintf(stderr, "tovaskel-apply: cannot make the pipe that signals wake it through: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
    for (int s : kEndSignals) Install(s, OnEndSignal, SA_RESTART);
    for (int s = FirstRealTimeSignal(); s <= LastRealTimeSignal(); ++s) Install(s, OnEndSignal, SA_RESTART);
    for (int s : kCrashSignals) Install(s, OnCrash, SA_RESETHAND | SA_NODEFER);
    for (int s : kWriteSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnWriteSignal;
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
    Install(SIGTSTP, OnStop, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    std::atexit(GiveBackAtExit);
}

void PrepareLeave() {
    Back.leaveLength = RenderLeave(Back.leaveBytes, sizeof Back.leaveBytes / 2);
    Back.leaveCutLength = RenderLeave(Back.leaveCutBytes, sizeof Back.leaveCutBytes / 2, true);
    if (!DoorOn()) return;
    // A door's connection takes them escaped for telnet, made so now for the
    // handler that sends them as they are.
    char plain[sizeof Back.leaveBytes / 2];
    std::memcpy(plain, Back.leaveBytes, Back.leaveLength);
    Back.leaveLength = DoorEscapeForLater(plain, Back.leaveLength, Back.leaveBytes);
    std::memcpy(plain, Back.leaveCutBytes, Back.leaveCutLength);
    Back.leaveCutLength = DoorEscapeForLater(plain, Back.leaveCutLength, Back.leaveCutBytes);
}

void NoteTerminalTaken() { Back.taken = true; }

bool TerminalTaken() { return Back.taken; }

int WakeFd() { return Back.wakePipe[0]; }

void DrainWake() {
    char sink[64];
    while (read(Back.wakePipe[0], sink, sizeof sink) > 0) {
    }
}

int PendingEndSignal() { return Back.endSignal; }

bool StopPending() { return Back.stopAsked != 0; }

bool TakeContinued() {
    if (!Back.continued) return false;
    Back.continued = 0;
    return true;
}

bool TakeResized() {
    if (!Back.resized) return false;
    Back.resized = 0;
    return true;
}

void NoteResized() { Back.resized = 1; }

void BlockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals) sigaddset(&set, s);
    for (int s : kWriteSignals) sigaddset(&set, s);
    for (int s = FirstRealTimeSignal(); s <= LastRealTimeSignal(); ++s) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void EndBySignal(int signal) {
    BlockSignals(true);
    GiveTerminalBack(WayBack::AtOnce);
    WriteToldAtEnd();
    // The session's line goes before the signal is let through: another of
    // the same signal may be waiting already, and ends the program the moment
    // it is.
    ServiceEndBySignal(signal, HostNow());
    DoorGiveBack();
    DieBySignal(signal);
}

void Suspend() {
    BlockSignals(true);
    GiveTerminalBack(WayBack::AtOnce);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &set, nullptr);
    Install(SIGTSTP, OnStop, SA_RESTART);
    Back.stopAsked = 0;
    Back.continued = 1;  // the terminal is taken again by the host
    BlockSignals(false);
}

bool DrainQueue() {
    while (!Flush()) {
        if (Back.endSignal) return false;
        pollfd p[2] = {{TtyOut(), POLLOUT, 0}, {Back.wakePipe[0], POLLIN, 0}};
        const int ready = WaitForEvents(p, 2, static_cast<int64_t>(kStallMs) * 1000000);
        if (ready == 0 || (ready > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)))) return false;
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p[1].revents & POLLIN)) DrainWake();
    }
    return true;
}
