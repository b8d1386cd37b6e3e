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
// The program never waits for the terminal: output goes out without blocking,
// and what the terminal has not taken yet waits in a queue of our own. While
// it does, a present only notes that a frame is due; once the queue is gone
// the renderer sends what differs between what the terminal was sent and the
// machine as it is then. On a slow link the frames in between are dropped,
// never the last one, and the schedule keeps to its own clock.
//
// The speaker: each tone that starts from silence rings the terminal's bell
// once, as does BEL; bells come at most every kBellGapMs.
#include "terminal/host_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include "terminal/service.h"
#include "terminal/tmux_start_screen.h"
#include "vt/detect.h"
#include "vt/keys.h"
#include "vt/render.h"

namespace {

constexpr size_t kQueueBytes = kRenderBufferBytes + 4096;  // a frame's rest and a few bells
// On the way out a terminal that takes nothing for this long is given up on
// (the tty frees room in chunks of some 8 KB, 8 s apart at 9,600 baud).
constexpr int kStallMs = 30000;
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
int TtyOut = -1;  // the terminal, for writing (non-blocking)
struct termios SavedModes;
bool RawMode;      // our modes are set on the tty
bool Taken;        // the alternate screen is ours
timespec StartTime;
char FrameBuffer[kRenderBufferBytes];
char OutQueue[kQueueBytes];  // bytes the terminal has not taken yet
size_t QueuedFrom, QueuedTo;
bool FrameDue;  // a present waits for the queue to empty
char LeaveBytes[256];  // what gives the terminal back, ready for a signal handler
size_t LeaveLength;
char LeaveCutBytes[256];  // the same after a frame cut short
size_t LeaveCutLength;
volatile sig_atomic_t WritingFrame;  // a frame's bytes are on their way, or its rest waits in the queue
constexpr size_t kTypedAheadBytes = 256;
uint8_t TypedAhead[kTypedAheadBytes];  // keys typed while the terminal was asked
size_t TypedAheadLength;
int WakePipe[2] = {-1, -1};
volatile sig_atomic_t EndSignal;  // a signal that ends the program
volatile sig_atomic_t StopAsked;  // SIGTSTP
volatile sig_atomic_t Continued;  // SIGCONT
volatile sig_atomic_t Resized;    // SIGWINCH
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

// The link to the terminal, learnt when the tty is found full: how fast the
// terminal takes bytes and how many the tty holds. Once they are known, a
// frame waits until the bytes before it are estimated to have been taken,
// instead of waiting in the tty behind them, so that what the terminal shows
// is never more than about a frame behind. Until the tty is found full (on a
// fast link, always) nothing waits. The rate is forgotten a while after the
// tty was last full, so a link that got faster is found out again.
constexpr int64_t kEpisodeNs = 50000000;  // the tty's room over this long tells the rate
constexpr int64_t kForgetLinkNs = 30000000000;
constexpr int64_t kEndRunNs = 1000000000;
constexpr int64_t kSameTakeNs = 1000000;  // writes this close together fill the same room
constexpr double kLeastCapacity = 4096;

struct LinkState {
    double rate = 0;           // bytes per ns; 0 while not known
    double capacity = 0;       // bytes the tty holds when full
    double backlog = 0;        // bytes estimated to be in the tty at backlogAt
    int64_t backlogAt = 0;
    bool full = false;         // a run of writes that find the tty full goes on
    double writtenAtFull = 0;  // and how much had been written when it began
    int64_t fullAt = 0;
    int64_t firstTakeAt = -1;  // the first room the tty made in that run
    int64_t lastTakeAt = 0;
    double takenSince = 0;     // bytes taken into later room
    double written = 0;        // bytes the tty took since the start
    int64_t firstWriteAt = -1;
    int64_t lastFullAt = 0;
};
LinkState Link;

double Backlog(int64_t now) {
    if (Link.rate <= 0) return 0;
    const double b = Link.backlog - Link.rate * static_cast<double>(now - Link.backlogAt);
    return b > 0 ? b : 0;
}

void NoteTaken(size_t n, int64_t now) {
    if (Link.firstWriteAt < 0) Link.firstWriteAt = now;
    Link.backlog = Backlog(now) + static_cast<double>(n);
    Link.backlogAt = now;
    Link.written += static_cast<double>(n);
    if (!Link.full) return;
    // The rate is what the tty takes between the rooms it makes, leaving out
    // the time before the first: a terminal may have read nothing for a while.
    if (Link.firstTakeAt < 0) Link.firstTakeAt = now;
    if (now - Link.firstTakeAt > kSameTakeNs) Link.takenSince += static_cast<double>(n);
    Link.lastTakeAt = now;
    const int64_t span = Link.lastTakeAt - Link.firstTakeAt;
    if (span >= kEpisodeNs && Link.takenSince > 0) {
        Link.rate = Link.takenSince / static_cast<double>(span);
        if (Link.capacity <= 0) {
            // Everything written until the tty was first full, less what the
            // terminal took meanwhile.
            Link.capacity = Link.writtenAtFull - Link.rate * static_cast<double>(Link.fullAt - Link.firstWriteAt);
            if (Link.capacity < kLeastCapacity) Link.capacity = kLeastCapacity;
        }
    }
}

void NoteFull(int64_t now) {
    // A run of writes that find the tty full ends when the tty had room for
    // everything for a while.
    if (Link.full && now - Link.lastFullAt > kEndRunNs) Link.full = false;
    if (!Link.full) {
        Link.full = true;
        Link.fullAt = now;
        Link.writtenAtFull = Link.written;
        Link.firstTakeAt = -1;
        Link.takenSince = 0;
    }
    Link.lastFullAt = now;
    if (Link.capacity > 0) {
        Link.backlog = Link.capacity;
        Link.backlogAt = now;
    }
}

// Whether the terminal is still taking earlier bytes out of the tty, so that
// a frame had better wait; and when it will have taken them (ns).
bool TerminalBehind(int64_t now) {
    if (Link.rate > 0 && now - Link.lastFullAt > kForgetLinkNs) Link = LinkState{};
    const double slack = Link.rate * 1e6 > 64 ? Link.rate * 1e6 : 64;  // a millisecond's worth
    return Backlog(now) > slack;
}

int64_t TerminalCaughtUpAt() {
    const double slack = Link.rate * 1e6 > 64 ? Link.rate * 1e6 : 64;
    return Link.backlogAt + static_cast<int64_t>((Link.backlog - slack) / Link.rate) + 1;
}

// Writes as much as the terminal takes now; the count written.
size_t WriteSome(const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(TtyOut, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            NoteTaken(static_cast<size_t>(n), Nanoseconds());
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            NoteFull(Nanoseconds());
            break;
        } else {
            return length;  // the terminal is gone: the bytes are dropped
        }
    }
    return done;
}

bool QueueEmpty() { return QueuedFrom == QueuedTo; }

// Hands the queue to the terminal as far as it takes it; true when it is empty.
bool Flush() {
    if (QueueEmpty()) return true;
    QueuedFrom += WriteSome(OutQueue + QueuedFrom, QueuedTo - QueuedFrom);
    if (!QueueEmpty()) return false;
    QueuedFrom = QueuedTo = 0;
    WritingFrame = 0;
    return true;
}

// Bytes for the terminal, after any that wait; what it does not take now waits.
void WriteTty(const char* bytes, size_t length) {
    if (QueueEmpty()) {
        const size_t n = WriteSome(bytes, length);
        bytes += n;
        length -= n;
    }
    if (length > kQueueBytes - QueuedTo) length = kQueueBytes - QueuedTo;  // a bell too many
    std::memcpy(OutQueue + QueuedTo, bytes, length);
    QueuedTo += length;
}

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

// Writes what the tty takes now; whether it took it all. Safe in a signal
// handler.
bool WriteNow(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(TtyOut, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Bytes that must reach the terminal now, ahead of whatever our queue holds
// (it is dropped). When the tty has no room for them, the tty's own queue is
// dropped too, whatever it cut: the bytes start with Esc, which ends any
// sequence they land in. Safe in a signal handler.
void WriteAhead(const char* bytes, size_t length) {
    QueuedFrom = QueuedTo = 0;
    if (WriteNow(bytes, length)) return;
    tcflush(TtyOut, TCOFLUSH);
    WriteNow(bytes, length);
}

// The sequences that give the terminal back, now: with the end of a frame
// first when a frame's bytes were on their way (its rest is dropped, or the
// tty's queue was). Safe in a signal handler.
void WriteLeaveNow() {
    if (!WritingFrame && WriteNow(LeaveBytes, LeaveLength)) {
        QueuedFrom = QueuedTo = 0;
        return;
    }
    WriteAhead(LeaveCutBytes, LeaveCutLength);
}

// Gives the terminal back now: what waits for it is dropped, so that the
// sequences that give it back come next.
void LeaveNow() {
    FrameDue = false;
    WriteLeaveNow();
    RenderForget();
}

// Waits, up to kStallMs at a time in which the terminal takes nothing, for the
// queue to empty; false when the terminal stalled or a signal asks to end.
bool FlushPatiently() {
    while (!Flush()) {
        if (EndSignal) return false;
        pollfd p[2] = {{TtyOut, POLLOUT, 0}, {WakePipe[0], POLLIN, 0}};
        const int ready = poll(p, 2, kStallMs);
        if (ready == 0 || (ready > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)))) return false;
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p[1].revents & POLLIN)) DrainWakePipe();
    }
    return true;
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

// After the sequences that give the terminal back, once they are out; when
// the terminal takes nothing, at once.
void RestoreModes(bool drained) {
    if (RawMode) tcsetattr(TtyOut, drained ? TCSADRAIN : TCSANOW, &SavedModes);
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

// The machine as it is now goes out, unless the terminal has not taken the
// last frame yet: then it goes out when it has. At the end (unpaced) only our
// own queue is waited for.
void Present(bool paced = true) {
    if (!Flush() || (paced && TerminalBehind(Nanoseconds()))) {
        FrameDue = true;
        return;
    }
    const int64_t now = HostNow();
    do {
        const size_t n = RenderFrame(now, FrameBuffer, sizeof FrameBuffer);
        WritingFrame = 1;
        WriteTty(FrameBuffer, n);
        if (QueueEmpty()) WritingFrame = 0;
    } while (RenderPending() && QueueEmpty());
    FrameDue = RenderPending();
    NextBlinkAt = RenderShowsBlink() ? RenderNextBlinkTurn(now) : INT64_MAX;
}

void TakeTerminal() {
    // What the tty holds is measured from here: the questions asked at start,
    // and the wait for their answers, would count as room it does not have.
    if (Link.capacity <= 0) {
        Link.written = 0;
        Link.firstWriteAt = -1;
    }
    SetRawModes();
    WriteTty(FrameBuffer, RenderEnter(FrameBuffer, sizeof FrameBuffer));
    Taken = true;
    ReadSize();
    Present();
}

// Gives the terminal back at once: what still waits for it is dropped.
void GiveBackTerminal() {
    if (Taken) LeaveNow();
    WritingFrame = 0;
    Taken = false;
    RestoreModes(false);
}

// Gives the terminal back at the end: the last frame goes out first, and the
// screen that the program leaves is printed into the normal screen when asked
// for. A terminal that stops taking bytes is given back at once.
void GiveBackTerminalAtEnd(bool printScreen) {
    if (!Taken) return GiveBackTerminal();
    bool drained = FlushPatiently();
    if (drained) {
        do {
            Present(false);
            drained = FlushPatiently();
        } while (drained && FrameDue);
    }
    if (!drained) return GiveBackTerminal();
    WriteTty(FrameBuffer, RenderLeave(FrameBuffer, sizeof FrameBuffer));
    // Until the leave is all out the terminal is still ours: a signal or a
    // stall meanwhile sends it again whole.
    if (!FlushPatiently()) return GiveBackTerminal();
    Taken = false;
    if (printScreen) {
        WriteTty(FrameBuffer, RenderPrintScreen(FrameBuffer, sizeof FrameBuffer));
        drained = FlushPatiently();
        // A printed screen cut short ends in plain colours on a line of its
        // own, whatever sequence it was cut in, so the shell's prompt is
        // shown as it should.
        if (!drained) WriteAhead("\x1b[0m\r\n", 6);
    }
    RestoreModes(drained);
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
    GiveBackTerminal();
    WriteToldAtEnd();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ServiceEndBySignal(signal, HostNow());
    raise(signal);
    _exit(128 + signal);
}

// A limit of the service has come: the terminal is given back, the one line
// that says why goes after it, and nothing is saved.
[[noreturn]] void EndByLimit(SessionLimit limit) {
    BlockSignals(true);
    GiveBackTerminalAtEnd(false);
    ServiceTell(TtyOut, SessionLimitNotice(limit, true));
    WriteToldAtEnd();
    ServiceEndByLimit(limit, HostNow());
    std::exit(kLimitStatus);
}

void CheckLimits() {
    const SessionLimit limit = SessionLimitReached(HostNow());
    if (limit != SessionLimit::None) EndByLimit(limit);
}

// The sequences that give the terminal back, from a signal handler.
void WriteLeaveFromHandler() {
    if (Taken) WriteLeaveNow();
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
    GiveBackTerminal();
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
    // A key, even one thrown away, shows that somebody is there.
    if (count > 0) SessionNoteKey(HostNow());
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
    if (SessionLimitDeadline() < until) until = SessionLimitDeadline();
    // A frame that waits for the terminal to take the bytes before it.
    int64_t caughtUpNs = INT64_MAX;
    if (FrameDue && QueueEmpty() && TerminalBehind(Nanoseconds())) caughtUpNs = TerminalCaughtUpAt();
    // With the keyboard buffer full the tty is not watched: its bytes wait.
    const short ttyEvents = BytesThatFit() > 0 ? POLLIN : 0;
    const short outEvents = QueueEmpty() ? 0 : POLLOUT;
    pollfd fds[3] = {{TtyIn, ttyEvents, 0}, {WakePipe[0], POLLIN, 0}, {TtyOut, outEvents, 0}};
    timespec timeout;
    timespec* timeoutPointer = nullptr;
    if (until != INT64_MAX || caughtUpNs != INT64_MAX) {
        int64_t untilNs = until != INT64_MAX ? until * 1000000 : INT64_MAX;
        if (caughtUpNs < untilNs) untilNs = caughtUpNs;
        int64_t ns = untilNs - Nanoseconds();
        if (ns < 0) ns = 0;
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        timeoutPointer = &timeout;
    }
    const int ready = ppoll(fds, 3, timeoutPointer, nullptr);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    // The terminal has room: the rest of the frame, then the frame that waits.
    if (ready > 0 && fds[2].revents && Flush() && FrameDue) Present();
    if (FrameDue && caughtUpNs != INT64_MAX && Nanoseconds() >= caughtUpNs) Present();
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) HungUp();
    // The tty is read when it has something, or when silence may end an Esc.
    const bool ttyReady = ready > 0 && (fds[0].revents & POLLIN);
    if (!ttyReady && ttyEvents) TtyQuietAt = Nanoseconds();
    if (ttyReady || KeysDeadline() <= HostNow()) ReadInput();
    HandleEvents();
    CheckLimits();
    if (HostNow() >= NextBlinkAt) Present();
}

void OpenTerminal() {
    TtyIn = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    TtyOut = open("/dev/tty", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (TtyIn < 0 || TtyOut < 0 || tcgetattr(TtyOut, &SavedModes) != 0) {
        std::fprintf(stderr, "tovaskel-apply: this program needs a terminal (%s)\n", std::strerror(errno));
        std::exit(1);
    }
}

// Whatever ends the program without HostEnd still gives the terminal back.
void GiveBackAtExit() { GiveBackTerminal(); }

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
    CheckLimits();
    if (Flush() && FrameDue) Present();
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
    // A signal while the last bytes go out gives the terminal back at once.
    GiveBackTerminalAtEnd(RenderScreenChangedSinceStart());
    if (EndSignal) EndBySignal(EndSignal);
    BlockSignals(true);
    WriteToldAtEnd();
    ServiceEndWithCode(code, HostNow());
    std::exit(code);
}

uint32_t HostRandomSeed() { return TimeOfDaySeed(); }
