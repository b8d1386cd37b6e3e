// The terminal host: the seam of platform/host.h on the controlling terminal.
// The tty is in raw mode on the alternate screen while the program runs
// (terminal/tty.h); it is given back as it was found on every way out
// (terminal/way_back.h).
//
// Everything the host needs is in fixed buffers set up at start, so nothing is
// allocated while the program runs. Waits sleep (terminal/wait.h) on the tty
// and on a pipe that the signal handlers write to, so keys, signals and
// resizes are noticed at once, and absolute deadlines hold.
//
// The program never waits for the terminal (terminal/output.h). While output
// waits in our queue, a present only notes that a frame is due; once the queue
// is gone the renderer sends what differs between what the terminal was sent
// and the machine as it is then. On a slow link the frames in between are
// dropped, never the last one, and the schedule keeps to its own clock.
//
// The speaker: each tone that starts from silence rings the terminal's bell
// once, as does BEL; bells come at most every kBellGapMs.
#include "terminal/host_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/machine.h"
#include "terminal/door.h"
#include "terminal/output.h"
#include "terminal/service.h"
#include "terminal/tmux_start_screen.h"
#include "terminal/tty.h"
#include "terminal/wait.h"
#include "terminal/way_back.h"
#include "vt/detect.h"
#include "vt/keys.h"
#include "vt/render.h"

namespace {

constexpr size_t kInputChunk = 256;
constexpr int64_t kBellGapMs = 100;

constexpr size_t kTypedAheadBytes = 256;

// The seam's own state; it is put back whole at the host's start.
struct SeamState {
    bool frameDue = false;  // a present waits for the queue to empty
    uint8_t typedAhead[kTypedAheadBytes] = {};  // keys typed while the terminal was asked
    size_t typedAheadLength = 0;
    int64_t lastBellAt = INT64_MIN / 2;
    bool toneSounding = false;
    int64_t nextBlinkAt = INT64_MAX;
    int64_t ttyQuietAt = INT64_MIN / 2;  // when the tty was last seen with nothing to read (ns)
    bool utf8Keys = false;  // the terminal types UTF-8
};

SeamState Seam;

// A poll for keys this soon after the tty was seen quiet reads nothing: it
// saves a system call in loops that poll between short pauses.
constexpr int64_t kQuietNs = 1000000;

void ReadSize() {
    int columns, rows;
    TtySize(columns, rows);
    RenderResize(columns, rows);
}

// The machine as it is now goes out, unless the terminal has not taken the
// last frame yet: then it goes out when it has. At the end (unpaced) only our
// own queue is waited for.
void Present(bool paced = true) {
    if (!Flush() || (paced && TerminalBehind(Nanoseconds()))) {
        Seam.frameDue = true;
        return;
    }
    const int64_t now = HostNow();
    size_t written = 0;
    do {
        const size_t n = RenderFrame(now, FrameBuffer(), kRenderBufferBytes);
        WriteFrame(FrameBuffer(), n);
        written += n;
    } while (RenderPending() && QueueEmpty());
    // Paced frames ask to be acknowledged; the last ones, at the end, do not.
    if (paced) AskAcknowledgement(written);
    Seam.frameDue = RenderPending();
    Seam.nextBlinkAt = RenderShowsBlink() ? RenderNextBlinkTurn(now) : INT64_MAX;
}

void TakeTerminal() {
    // What the tty holds is measured from here: the questions asked at start,
    // and the wait for their answers, would count as room it does not have.
    MeasureLinkFromHere();
    ForgetAcknowledgements(KeysDeviceAnswers());
    SetRawModes();
    WriteTty(FrameBuffer(), RenderEnter(FrameBuffer(), kRenderBufferBytes));
    NoteTerminalTaken();
    ReadSize();
    Present();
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

// A limit of the service has come: the terminal is given back, the one line
// that says why goes after it, and nothing is saved.
[[noreturn]] void EndByLimit(SessionLimit limit) {
    BlockSignals(true);
    GiveTerminalBack(WayBack::AtEnd);
    ServiceTell(TtyOut(), SessionLimitNotice(limit, true));
    WriteToldAtEnd();
    ServiceEndByLimit(limit, HostNow());
    std::exit(kLimitStatus);
}

void CheckLimits() {
    const SessionLimit limit = SessionLimitReached(HostNow());
    if (limit != SessionLimit::None) EndByLimit(limit);
}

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
        ssize_t n = read(TtyIn(), bytes, want);
        if (n > 0 && DoorOn()) {
            DoorEvents events;
            n = static_cast<ssize_t>(DoorTakeInput(bytes, static_cast<size_t>(n), events));
            WriteTelnetReplies();
            if (events.resized) NoteResized();
            if (events.interrupt) EndBySignal(SIGINT);  // Ctrl-C, as a terminal's would be
            if (n == 0) continue;
        }
        if (n > 0) {
            PushPresses(presses, KeysFeed(bytes, static_cast<int>(n), HostNow(), presses, kInputChunk + 1));
            NoteAcknowledgements(KeysDeviceAnswers());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            drained = true;
            Seam.ttyQuietAt = Nanoseconds();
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
    if (PendingEndSignal()) EndBySignal(PendingEndSignal());
    if (StopPending()) {
        // The terminal goes back to the shell with nothing of ours unread:
        // the tty's input is thrown away, and so is a sequence half read.
        KeysReset(Seam.utf8Keys);
        Suspend();
    }
    if (TakeContinued()) {
        // After our own stop the terminal is taken again; after a stop from
        // elsewhere (SIGSTOP) it may have been used meanwhile: either way
        // everything is drawn again.
        if (!TerminalTaken()) {
            TakeTerminal();
        } else {
            SetRawModes();
            RenderForget();
            NoteResized();
        }
    }
    if (TakeResized()) {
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
    if (Seam.nextBlinkAt < until) until = Seam.nextBlinkAt;
    if (SessionLimitDeadline() < until) until = SessionLimitDeadline();
    // A frame that waits for the terminal to take the bytes before it.
    int64_t caughtUpNs = INT64_MAX;
    if (Seam.frameDue && QueueEmpty() && TerminalBehind(Nanoseconds())) caughtUpNs = TerminalCaughtUpAt();
    // With the keyboard buffer full the tty is not watched: its bytes wait.
    const short ttyEvents = BytesThatFit() > 0 ? POLLIN : 0;
    const short outEvents = QueueEmpty() ? 0 : POLLOUT;
    pollfd fds[3] = {{TtyIn(), ttyEvents, 0}, {WakeFd(), POLLIN, 0}, {TtyOut(), outEvents, 0}};
    int64_t timeoutNs = -1;  // none
    if (until != INT64_MAX || caughtUpNs != INT64_MAX) {
        int64_t untilNs = until != INT64_MAX ? until * 1000000 : INT64_MAX;
        if (caughtUpNs < untilNs) untilNs = caughtUpNs;
        timeoutNs = untilNs - Nanoseconds();
        if (timeoutNs < 0) timeoutNs = 0;
    }
    const int ready = WaitForEvents(fds, 3, timeoutNs);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWake();
    // The terminal has room: the rest of the frame, then the frame that waits.
    if (ready > 0 && fds[2].revents && Flush() && Seam.frameDue) Present();
    if (Seam.frameDue && caughtUpNs != INT64_MAX && Nanoseconds() >= caughtUpNs) Present();
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) HungUp();
    // The tty is read when it has something, or when silence may end an Esc.
    const bool ttyReady = ready > 0 && (fds[0].revents & POLLIN);
    if (!ttyReady && ttyEvents) Seam.ttyQuietAt = Nanoseconds();
    if (ttyReady || KeysDeadline() <= HostNow()) ReadInput();
    // An acknowledgement among what was read lets the frame that waits go.
    if (Seam.frameDue) Present();
    HandleEvents();
    CheckLimits();
    if (HostNow() >= Seam.nextBlinkAt) Present();
}

bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Asks the terminal what the environment and terminfo could not tell (see
// vt/detect.h), before it is taken. Keys typed meanwhile are kept.
RenderTerminal AskTerminal(const RenderTerminal& detected, bool askUtf8) {
    const size_t n = AnswersAsk(detected, FrameBuffer(), kRenderBufferBytes, askUtf8);
    if (n == 0) return detected;
    SetRawModes();
    const int64_t askedAt = Nanoseconds();
    WriteTty(FrameBuffer(), n);
    const int64_t deadline = askedAt + kAnswerWaitMs * 1000000;
    while (!Answers().complete && !PendingEndSignal()) {
        const int64_t left = deadline - Nanoseconds();
        if (left <= 0) break;
        pollfd fds[2] = {{TtyIn(), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
        if (WaitForEvents(fds, 2, left) <= 0) continue;
        if (fds[1].revents & POLLIN) DrainWake();
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) HungUp();
        if (!(fds[0].revents & POLLIN)) continue;
        uint8_t bytes[kInputChunk];
        const ssize_t got = read(TtyIn(), bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) HungUp();
        if (got > 0)
            Seam.typedAheadLength += AnswersFeed(bytes, static_cast<size_t>(got),
                                                 Seam.typedAhead + Seam.typedAheadLength,
                                                 sizeof Seam.typedAhead - Seam.typedAheadLength);
    }
    if (PendingEndSignal()) EndBySignal(PendingEndSignal());
    AcknowledgeFrames(Answers().complete, Nanoseconds() - askedAt);
    return WithAnswers(detected, Answers());
}

}  // namespace

void TerminalHostStart() {
    // Every module of the host back to where it starts, each through its own
    // reset; the platform's come once the terminal is known (PlatformReset).
    Seam = {};
    TtyReset();
    OutputReset();
    WayBackReset();
    StartClock();
    OpenTty();
    InstallSignals();

    if (DoorOn()) {
        // The telnet offers go first; the terminal is an ANSI-BBS one, and
        // asked nothing.
        WriteTelnetReplies();
        RenderReset(DoorTerminal());
        Seam.utf8Keys = false;
    } else {
        TerminalEnvironment env;
        env.term = std::getenv("TERM");
        env.colorterm = std::getenv("COLORTERM");
        env.terminfo = std::getenv("TERMINFO");
        env.terminfoDirs = std::getenv("TERMINFO_DIRS");
        env.home = std::getenv("HOME");
        env.localeSilent = LocaleSaysNoCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
        // A locale that names no character set leaves it to the terminal,
        // whatever the C library makes of it (musl's is UTF-8, glibc's ASCII).
        env.utf8Locale = LocaleIsUtf8() && !env.localeSilent;
        env.tmux = std::getenv("TMUX") != nullptr;
        const RenderTerminal detected = DetectTerminal(env, ReadTerminfo(env));
        // Where the locale says nothing of the character set, the terminal
        // is asked whether it shows UTF-8 (one of code page 437 is known by
        // its name and not asked).
        RenderReset(AskTerminal(detected, env.localeSilent && !detected.utf8 && !detected.c1Glyphs));
        Seam.utf8Keys = RenderedTerminal().utf8;
    }
    KeysReset(Seam.utf8Keys);
    PrepareLeave();

    PlatformReset();
    if (!DoorOn()) TakeStartScreenFromTmux();  // the user's pane, when there is one to read
    RenderNoteStartScreen();
    TakeTerminal();
    // Keys typed while the terminal was being asked.
    KeyPress presses[kTypedAheadBytes + 1];
    PushPresses(presses, KeysFeed(Seam.typedAhead, static_cast<int>(Seam.typedAheadLength), HostNow(), presses,
                                  kTypedAheadBytes + 1));
}

int64_t HostNow() { return Nanoseconds() / 1000000; }

void HostPollInput() {
    HandleEvents();
    CheckLimits();
    if (Flush() && Seam.frameDue) Present();
    if (Nanoseconds() - Seam.ttyQuietAt >= kQuietNs || KeysDeadline() <= HostNow()) ReadInput();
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

namespace {

// The terminal's bell, at most every kBellGapMs.
void Bell() {
    const int64_t now = HostNow();
    if (now - Seam.lastBellAt < kBellGapMs) return;
    Seam.lastBellAt = now;
    WriteTty("\a", 1);
}

}  // namespace

// A terminal has only its own bell, which sounds when it is sent: the time
// asked for is now.
void HostBell(int64_t) { Bell(); }

void HostTone(int hz, int64_t) {
    if (hz > 0 && !Seam.toneSounding) Bell();
    Seam.toneSounding = hz > 0;
}

// The record is where the user (or the group) finds it; the session now ends
// by itself.
void HostFileWritten(const char*) { SessionNoteSaved(); }

[[noreturn]] void HostEnd(int code) {
    // The last frame goes out first; a terminal that stops taking bytes, or a
    // signal meanwhile, has the terminal given back at once.
    bool drained = TerminalTaken() && DrainQueue();
    if (drained) {
        do {
            Present(false);
            drained = DrainQueue();
        } while (drained && Seam.frameDue);
    }
    if (!drained)
        GiveTerminalBack(WayBack::AtOnce);
    else
        GiveTerminalBack(RenderScreenChangedSinceStart() ? WayBack::AtEndPrintingScreen : WayBack::AtEnd);
    if (PendingEndSignal()) EndBySignal(PendingEndSignal());
    BlockSignals(true);
    WriteToldAtEnd();
    ServiceEndWithCode(code, HostNow());
    std::exit(code);
}

uint32_t HostRandomSeed() { return TimeOfDaySeed(); }
