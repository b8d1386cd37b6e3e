// The terminal host: the seam of platform/host.h on the controlling terminal.
// The tty is in raw mode on the alternate screen while the program runs; it is
// given back as it was found on every way out: the normal end, the run-time
// error report, every signal that ends a program (SIGINT, SIGTERM, SIGHUP,
// SIGXCPU, SIGUSR1 and the rest, a crash), and a suspend (Ctrl-Z), after
// which SIGCONT takes it again and redraws.
//
// Everything the host needs is in fixed buffers set up at start, so nothing is
// allocated while the program runs. Waits sleep in ppoll() on the tty and on a
// pipe that the signal handlers write to, so keys, signals and resizes are
// noticed at once, and absolute deadlines hold.
//
// The speaker: each tone that starts from silence rings the terminal's bell
// once, as does BEL; bells come at most every kBellGapMs.
#include "terminal/host_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host.h"
#include "platform/machine.h"
#include "terminal/tmux_start_screen.h"
#include "vt/detect.h"
#include "vt/keys.h"
#include "vt/render.h"

namespace {

constexpr size_t kDeferredBytes = 4096;
constexpr size_t kInputChunk = 256;
constexpr int64_t kBellGapMs = 100;
// Every signal whose default action ends the program: the terminal is given
// back first, then the program ends as that signal ends it. Those sent from
// outside are taken where the program can be shown (and the real-time
// signals with them); those of a fault act at once, in the handler.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                               SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Module state
int TtyIn = -1;   // the terminal, for reading (non-blocking)
int TtyOut = -1;  // the terminal, for writing
struct termios SavedModes;
bool RawMode;      // our modes are set on the tty
bool Taken;        // the alternate screen is ours
timespec StartTime;
char FrameBuffer[kRenderBufferBytes];
char LeaveBytes[256];  // for a crash, which cannot call the renderer
size_t LeaveLength;
char LeaveCutBytes[256];  // the same after a frame cut short
size_t LeaveCutLength;
volatile sig_atomic_t WritingFrame;  // a frame's bytes are on their way
constexpr size_t kTypedAheadBytes = 256;
uint8_t TypedAhead[kTypedAheadBytes];  // keys typed while the terminal was asked
size_t TypedAheadLength;
int WakePipe[2] = {-1, -1};
volatile sig_atomic_t EndSignal;  // a signal that ends the program
volatile sig_atomic_t StopAsked;  // SIGTSTP
volatile sig_atomic_t Continued;  // SIGCONT
volatile sig_atomic_t Resized;    // SIGWINCH
char DeferredOut[kDeferredBytes];
size_t DeferredOutLength;
char DeferredErr[kDeferredBytes];
size_t DeferredErrLength;
int64_t LastBellAt = INT64_MIN / 2;
bool ToneSounding;
int64_t NextBlinkAt = INT64_MAX;
int64_t TtyQuietAt = INT64_MIN / 2;  // when the tty was last seen with nothing to read (ns)

// A poll for keys this soon after the tty was seen quiet reads nothing: it
// saves a system call in loops that poll between short pauses.
constexpr int64_t kQuietNs = 1000000;

int64_t Nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<int64_t>(t.tv_sec) - StartTime.tv_sec) * 1000000000 + (t.tv_nsec - StartTime.tv_nsec);
}

void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return;  // the terminal is gone
        }
    }
}

void WriteTty(const char* bytes, size_t length) { WriteAll(TtyOut, bytes, length); }

void Wake() {
    const int saved = errno;
    const char c = 0;
    [[maybe_unused]] const ssize_t n = write(WakePipe[1], &c, 1);
    errno = saved;
}

void DrainWakePipe() {
    char sink[64];
    while (read(WakePipe[0], sink, sizeof sink) > 0) {
    }
}

void SetRawModes() {
    struct termios raw = SavedModes;
    // Bytes as they come, no echo, no translation; Ctrl-C and Ctrl-Z keep
    // their signals, Ctrl-S and Ctrl-Q and Ctrl-V come through as keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    RawMode = tcsetattr(TtyOut, TCSADRAIN, &raw) == 0;
}

void RestoreModes() {
    if (RawMode) tcsetattr(TtyOut, TCSADRAIN, &SavedModes);
    RawMode = false;
}

void ReadSize() {
    struct winsize ws;
    int columns = pc::kColumns;
    int rows = pc::kRows;
    if (ioctl(TtyOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    }
    RenderResize(columns, rows);
}

void Present() {
    const int64_t now = HostNow();
    do {
        const size_t n = RenderFrame(now, FrameBuffer, sizeof FrameBuffer);
        WritingFrame = 1;
        WriteTty(FrameBuffer, n);
        WritingFrame = 0;
    } while (RenderPending());
    NextBlinkAt = RenderShowsBlink() ? RenderNextBlinkTurn(now) : INT64_MAX;
}

void TakeTerminal() {
    SetRawModes();
    WriteTty(FrameBuffer, RenderEnter(FrameBuffer, sizeof FrameBuffer));
    Taken = true;
    ReadSize();
    Present();
}

// Gives the terminal back; the screen that the program leaves is printed
// into the normal screen when asked for.
void GiveBackTerminal(bool printScreen) {
    if (Taken) {
        WriteTty(FrameBuffer, RenderLeave(FrameBuffer, sizeof FrameBuffer));
        if (printScreen) WriteTty(FrameBuffer, RenderPrintScreen(FrameBuffer, sizeof FrameBuffer));
    }
    Taken = false;
    RestoreModes();
}

void WriteDeferred() {
    WriteAll(STDOUT_FILENO, DeferredOut, DeferredOutLength);
    WriteAll(STDERR_FILENO, DeferredErr, DeferredErrLength);
    DeferredOutLength = DeferredErrLength = 0;
}

void BlockSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Ends the program as the signal would have ended it, so that the shell sees
// 128 plus its number.
[[noreturn]] void EndBySignal(int signal) {
    BlockSignals(true);
    GiveBackTerminal(false);
    WriteDeferred();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The sequences that give the terminal back, from a signal handler.
void WriteLeaveFromHandler() {
    if (!Taken) return;
    [[maybe_unused]] const ssize_t n =
        WritingFrame ? write(TtyOut, LeaveCutBytes, LeaveCutLength) : write(TtyOut, LeaveBytes, LeaveLength);
}

void OnEndSignal(int signal) {
    if (EndSignal) {
        // A second one while the first waits: the program is not getting to
        // it, so the terminal is put right from here.
        WriteLeaveFromHandler();
        if (RawMode) tcsetattr(TtyOut, TCSANOW, &SavedModes);
        std::signal(signal, SIG_DFL);
        raise(signal);
        _exit(128 + signal);
    }
    EndSignal = signal;
    Wake();
}

void OnCrash(int signal) {
    WriteLeaveFromHandler();
    if (RawMode) tcsetattr(TtyOut, TCSANOW, &SavedModes);
    // SA_RESETHAND put the default action back: the signal ends the program.
    raise(signal);
}

void OnStop(int) {
    StopAsked = 1;
    Wake();
}

void OnContinue(int) {
    Continued = 1;
    Wake();
}

void OnResize(int) {
    Resized = 1;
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

// Ctrl-Z: the terminal goes back to the shell, the program stops; when it is
// continued it takes the terminal again and draws everything.
void Suspend() {
    BlockSignals(true);
    GiveBackTerminal(false);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &set, nullptr);
    Install(SIGTSTP, OnStop, SA_RESTART);
    StopAsked = 0;
    Continued = 1;  // the terminal is taken again by HandleEvents
    BlockSignals(false);
}

void PushPresses(const KeyPress* presses, int count) {
    // Keys pressed while the screen cannot be seen are thrown away, so that
    // nobody goes through the program blind.
    if (RenderTooSmall()) return;
    for (int i = 0; i < count; ++i) {
        // A full buffer drops the key, as the PC's does.
        if (presses[i].code == 0)
            pc::PushExtendedKey(presses[i].scan);
        else
            pc::PushKey(presses[i].code);
    }
}

[[noreturn]] void HungUp() { EndBySignal(SIGHUP); }

// Room in the keyboard buffer for the presses of this many more bytes: each
// byte gives at most one press of at most two codes, and a pending Esc one
// more. Bytes that do not fit wait in the tty, so typing ahead and pasting
// lose nothing.
int BytesThatFit() {
    const int free = pc::kKeyQueueCapacity - pc::TheMachine.keyCount;
    const int bytes = (free - 2) / 2;
    return bytes < 0 ? 0 : bytes;
}

// Reads what the terminal has sent, without waiting, as far as the keyboard
// buffer has room.
void ReadInput() {
    uint8_t bytes[kInputChunk];
    KeyPress presses[kInputChunk + 1];
    bool drained = false;  // the tty had nothing more
    for (;;) {
        size_t want = static_cast<size_t>(BytesThatFit());
        if (want == 0) break;
        if (want > sizeof bytes) want = sizeof bytes;
        const ssize_t n = read(TtyIn, bytes, want);
        if (n > 0) {
            PushPresses(presses, KeysFeed(bytes, static_cast<int>(n), HostNow(), presses, kInputChunk + 1));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            drained = true;
            TtyQuietAt = Nanoseconds();
            break;
        }
        HungUp();  // end of file or an error: the terminal is gone
    }
    // Only silence on the tty ends a pending Esc or sequence, never bytes
    // that waited there for room.
    if (drained) PushPresses(presses, KeysExpire(HostNow(), presses, kInputChunk + 1));
}

// Signals, resizes and suspends, handled where the program can be shown.
void HandleEvents() {
    if (EndSignal) EndBySignal(EndSignal);
    if (StopAsked) Suspend();
    if (Continued) {
        // After our own stop the terminal is taken again; after a stop from
        // elsewhere (SIGSTOP) it may have been used meanwhile: either way
        // everything is drawn again.
        Continued = 0;
        if (!Taken) {
            TakeTerminal();
        } else {
            SetRawModes();
            RenderForget();
            Resized = 1;
        }
    }
    if (Resized) {
        Resized = 0;
        ReadSize();
        Present();
    }
}

// One sleep of at most until deadline (host milliseconds; INT64_MAX for none),
// shortened for a pending Esc and for the blink.
void WaitOnce(int64_t deadline) {
    HandleEvents();
    int64_t until = deadline;
    // A pending Esc is delivered when its time comes, if there is room for it.
    if (KeysDeadline() < until && BytesThatFit() > 0) until = KeysDeadline();
    if (NextBlinkAt < until) until = NextBlinkAt;
    // With the keyboard buffer full the tty is not watched: its bytes wait.
    const short ttyEvents = BytesThatFit() > 0 ? POLLIN : 0;
    pollfd fds[2] = {{TtyIn, ttyEvents, 0}, {WakePipe[0], POLLIN, 0}};
    timespec timeout;
    timespec* timeoutPointer = nullptr;
    if (until != INT64_MAX) {
        int64_t ns = until * 1000000 - Nanoseconds();
        if (ns < 0) ns = 0;
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        timeoutPointer = &timeout;
    }
    const int ready = ppoll(fds, 2, timeoutPointer, nullptr);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) HungUp();
    // The tty is read when it has something, or when silence may end an Esc.
    const bool ttyReady = ready > 0 && (fds[0].revents & POLLIN);
    if (!ttyReady && ttyEvents) TtyQuietAt = Nanoseconds();
    if (ttyReady || KeysDeadline() <= HostNow()) ReadInput();
    HandleEvents();
    if (HostNow() >= NextBlinkAt) Present();
}

void OpenTerminal() {
    TtyIn = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    TtyOut = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (TtyIn < 0 || TtyOut < 0 || tcgetattr(TtyOut, &SavedModes) != 0) {
        std::fprintf(stderr, "tovaskel-apply: this program needs a terminal (%s)\n", std::strerror(errno));
        std::exit(1);
    }
}

// Whatever ends the program without HostEnd still gives the terminal back.
void GiveBackAtExit() { GiveBackTerminal(false); }

bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Asks the terminal what the environment and terminfo could not tell (see
// vt/detect.h), before it is taken. Keys typed meanwhile are kept.
RenderTerminal AskTerminal(const RenderTerminal& detected) {
    const size_t n = AnswersAsk(detected, FrameBuffer, sizeof FrameBuffer);
    if (n == 0) return detected;
    SetRawModes();
    WriteTty(FrameBuffer, n);
    const int64_t deadline = Nanoseconds() + kAnswerWaitMs * 1000000;
    while (!Answers().complete && !EndSignal) {
        const int64_t left = deadline - Nanoseconds();
        if (left <= 0) break;
        pollfd fds[2] = {{TtyIn, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        if (ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
        if (fds[1].revents & POLLIN) DrainWakePipe();
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) HungUp();
        if (!(fds[0].revents & POLLIN)) continue;
        uint8_t bytes[kInputChunk];
        const ssize_t got = read(TtyIn, bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) HungUp();
        if (got > 0)
            TypedAheadLength += AnswersFeed(bytes, static_cast<size_t>(got), TypedAhead + TypedAheadLength,
                                            sizeof TypedAhead - TypedAheadLength);
    }
    if (EndSignal) EndBySignal(EndSignal);
    return WithAnswers(detected, Answers());
}

}  // namespace

void TerminalHostStart() {
    clock_gettime(CLOCK_MONOTONIC, &StartTime);
    OpenTerminal();
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "tovaskel-apply: %s\n", std::strerror(errno));
        std::exit(1);
    }

    for (int s : kEndSignals) Install(s, OnEndSignal, SA_RESTART);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Install(s, OnEndSignal, SA_RESTART);
    for (int s : kCrashSignals) Install(s, OnCrash, SA_RESETHAND | SA_NODEFER);
    Install(SIGTSTP, OnStop, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    std::signal(SIGPIPE, SIG_IGN);
    std::atexit(GiveBackAtExit);

    TerminalEnvironment env;
    env.term = std::getenv("TERM");
    env.colorterm = std::getenv("COLORTERM");
    env.terminfo = std::getenv("TERMINFO");
    env.terminfoDirs = std::getenv("TERMINFO_DIRS");
    env.home = std::getenv("HOME");
    env.utf8Locale = LocaleIsUtf8();
    RenderReset(AskTerminal(DetectTerminal(env, ReadTerminfo(env))));
    KeysReset(env.utf8Locale);
    LeaveLength = RenderLeave(LeaveBytes, sizeof LeaveBytes);
    LeaveCutLength = RenderLeave(LeaveCutBytes, sizeof LeaveCutBytes, true);

    PlatformReset();
    TakeStartScreenFromTmux();  // the user's pane, when there is one to read
    RenderNoteStartScreen();
    TakeTerminal();
    // Keys typed while the terminal was being asked.
    KeyPress presses[kTypedAheadBytes + 1];
    PushPresses(presses, KeysFeed(TypedAhead, static_cast<int>(TypedAheadLength), HostNow(), presses, kTypedAheadBytes + 1));
}

int64_t HostNow() { return Nanoseconds() / 1000000; }

void HostPollInput() {
    HandleEvents();
    if (Nanoseconds() - TtyQuietAt >= kQuietNs || KeysDeadline() <= HostNow()) ReadInput();
}

void HostWaitUntil(int64_t deadline) {
    while (HostNow() < deadline) WaitOnce(deadline);
}

void HostWaitForKey() {
    ReadInput();
    while (!pc::KeyQueued()) WaitOnce(INT64_MAX);
}

void HostPresent() {
    HandleEvents();
    Present();
}

void HostBell() {
    const int64_t now = HostNow();
    if (now - LastBellAt < kBellGapMs) return;
    LastBellAt = now;
    WriteTty("\a", 1);
}

void HostTone(int hz) {
    if (hz > 0 && !ToneSounding) HostBell();
    ToneSounding = hz > 0;
}

[[noreturn]] void HostEnd(int code) {
    BlockSignals(true);
    Present();
    GiveBackTerminal(RenderScreenChangedSinceStart());
    WriteDeferred();
    std::exit(code);
}

uint32_t HostRandomSeed() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_sec) * 1000003u + static_cast<uint32_t>(tv.tv_usec);
}

void HostDeferOutput(int stream, const char* text) {
    char* buffer = stream == 2 ? DeferredErr : DeferredOut;
    size_t& length = stream == 2 ? DeferredErrLength : DeferredOutLength;
    while (*text && length < kDeferredBytes) buffer[length++] = *text++;
}
