#include "terminal/output.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal/door.h"
#include "terminal/telnet.h"
#include "terminal/tty.h"
#include "terminal/wait.h"
#include "vt/render.h"

namespace {

constexpr size_t kQueueBytes = kRenderBufferBytes + 4096;  // a frame's rest and a few bells

// Acknowledgements: the request, after frames of at least this many bytes;
// as many requests as may be awaited at once; how long a frame waits for an
// answer before it goes anyway (a terminal that has stopped answering).
constexpr char kAskAttributes[] = "\x1b[c";
constexpr size_t kAcknowledgedFrameBytes = 1024;
constexpr int kAwaitedAnswers = 16;
constexpr int64_t kAnswerPatienceNs = 1000000000;
// Over a far but fast link an answer is late only once it has taken longer
// than the round trip at start by more than this, and a quarter of that
// round trip for its jitter.
constexpr int64_t kLateAnswerNs = 2000000;

// Our queue and the answers awaited; OutputReset puts it back whole, with the
// link below. A signal handler writes through WriteNow and WriteAhead, and
// reads writingFrame.
struct OutputState {
    size_t queuedFrom = 0, queuedTo = 0;  // the bytes of Queue the terminal has not taken yet
    volatile sig_atomic_t writingFrame = 0;  // a frame's bytes are on their way, or its rest waits in the queue
    bool acknowledging = false;    // the terminal answers DA1
    int64_t answersBefore = 0;     // the decoder's count when requests were last counted from
    int64_t asked = 0, answered = 0;  // requests made, answers read
    int64_t askedAtNs[kAwaitedAnswers] = {};  // when each awaited request was made
    int64_t roundTripNs = 0;       // how long the questions at start took to be answered
    bool farButFast = false;       // the last answer after a large frame came as soon as that one
};

OutputState Output;

// Where a frame is put together, and where what the terminal has not taken
// waits (between queuedFrom and queuedTo); the rest of them means nothing.
char Frame[kRenderBufferBytes];
char Queue[kQueueBytes];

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

// Writes as much as the terminal takes now; the count written.
size_t WriteSome(const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(TtyOut(), bytes + done, length - done);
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

}  // namespace

namespace {

bool RateBehind(int64_t now) {
    if (Link.rate > 0 && now - Link.lastFullAt > kForgetLinkNs) Link = LinkState{};
    const double slack = Link.rate * 1e6 > 64 ? Link.rate * 1e6 : 64;  // a millisecond's worth
    return Backlog(now) > slack;
}

int64_t LateAfterNs() { return Output.roundTripNs + Output.roundTripNs / 4 + kLateAnswerNs; }

// An answer owed for a large frame, and not given up on yet. Where the
// answers after large frames come as soon as the answer at start did, the
// link is far but fast (SSH across the world): the time is the round trip,
// not bytes left unread, so the frames go on meanwhile, a round trip's worth
// of them, and only a late answer holds them. Elsewhere (a slow link, whose
// answers come as late as the frame's bytes take) every answer is awaited.
bool AnswerOwed(int64_t now) {
    if (!Output.acknowledging || Output.answered >= Output.asked) return false;
    const int64_t waited = now - Output.askedAtNs[Output.answered % kAwaitedAnswers];
    return (!Output.farButFast || waited > LateAfterNs()) && waited < kAnswerPatienceNs;
}

}  // namespace

void OutputReset() {
    Output = {};
    Link = {};
}

bool TerminalBehind(int64_t now) { return RateBehind(now) || AnswerOwed(now); }

int64_t TerminalCaughtUpAt() {
    const int64_t now = Nanoseconds();
    if (RateBehind(now)) {
        const double slack = Link.rate * 1e6 > 64 ? Link.rate * 1e6 : 64;
        return Link.backlogAt + static_cast<int64_t>((Link.backlog - slack) / Link.rate) + 1;
    }
    if (AnswerOwed(now)) return Output.askedAtNs[Output.answered % kAwaitedAnswers] + kAnswerPatienceNs;
    return now;
}

void AcknowledgeFrames(bool on, int64_t roundTripNs) {
    Output.acknowledging = on;
    Output.roundTripNs = roundTripNs > 0 ? roundTripNs : 0;
    Output.farButFast = false;
}

void AskAcknowledgement(size_t frameBytes) {
    if (!Output.acknowledging || frameBytes < kAcknowledgedFrameBytes ||
        Output.asked - Output.answered >= kAwaitedAnswers)
        return;
    WriteTty(kAskAttributes, sizeof kAskAttributes - 1);
    Output.askedAtNs[Output.asked % kAwaitedAnswers] = Nanoseconds();
    ++Output.asked;
}

void NoteAcknowledgements(int64_t answers) {
    // Answers beyond the requests (one to a request the start made, say) tell nothing.
    const int64_t before = Output.answered;
    Output.answered = answers - Output.answersBefore;
    if (Output.answered > Output.asked) {
        Output.answersBefore += Output.answered - Output.asked;
        Output.answered = Output.asked;
    }
    if (Output.answered > before)
        Output.farButFast = Nanoseconds() - Output.askedAtNs[(Output.answered - 1) % kAwaitedAnswers] <= LateAfterNs();
}

void ForgetAcknowledgements(int64_t answers) {
    Output.answersBefore = answers;
    Output.asked = Output.answered = 0;
}

bool DropUnacknowledged() {
    if (!Output.acknowledging || Output.answered >= Output.asked) return false;
    tcflush(TtyOut(), TCOFLUSH);
    Output.queuedFrom = Output.queuedTo = 0;
    Output.writingFrame = 1;
    return true;
}

void AwaitAcknowledgements(int64_t patienceNs) {
    if (!Output.acknowledging || Output.answered >= Output.asked) return;
    // ESC [ ? ... c, told apart from keys by a few states of its own.
    enum { Ground, Escape, Bracket, Answer } state = Ground;
    const int64_t deadline = Nanoseconds() + patienceNs;
    while (Output.answered < Output.asked) {
        const int64_t left = deadline - Nanoseconds();
        if (left <= 0) return;
        pollfd p{TtyIn(), POLLIN, 0};
        if (WaitForEvents(&p, 1, left) <= 0 || !(p.revents & POLLIN)) return;
        unsigned char bytes[256];
        const ssize_t n = read(TtyIn(), bytes, sizeof bytes);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char b = bytes[i];
            if (b == 0x1B) {
                state = Escape;
            } else if (state == Escape) {
                state = b == '[' ? Bracket : Ground;
            } else if (state == Bracket) {
                state = b == '?' ? Answer : Ground;
            } else if (state == Answer && b == 'c') {
                ++Output.answered;
                state = Ground;
            } else if (state == Answer && !((b >= '0' && b <= '9') || b == ';')) {
                state = Ground;
            }
        }
    }
}

bool QueueEmpty() { return Output.queuedFrom == Output.queuedTo; }

// Hands the queue to the terminal as far as it takes it; true when it is empty.
bool Flush() {
    if (QueueEmpty()) return true;
    Output.queuedFrom += WriteSome(Queue + Output.queuedFrom, Output.queuedTo - Output.queuedFrom);
    if (!QueueEmpty()) return false;
    Output.queuedFrom = Output.queuedTo = 0;
    Output.writingFrame = 0;
    return true;
}

// Bytes for the terminal, after any that wait; what it does not take now waits.
static void WriteRaw(const char* bytes, size_t length) {
    if (QueueEmpty()) {
        const size_t n = WriteSome(bytes, length);
        bytes += n;
        length -= n;
    }
    if (length > kQueueBytes - Output.queuedTo) length = kQueueBytes - Output.queuedTo;  // a bell too many
    std::memcpy(Queue + Output.queuedTo, bytes, length);
    Output.queuedTo += length;
}

void WriteTty(const char* bytes, size_t length) {
    if (DoorOn())
        DoorSend(bytes, length, WriteRaw);  // escaped for telnet
    else
        WriteRaw(bytes, length);
}

void WriteTelnetReplies() {
    if (TelnetReplyLength() == 0) return;
    WriteRaw(TelnetReplies(), TelnetReplyLength());
    TelnetTakeReplies();
}

char* FrameBuffer() { return Frame; }

void MeasureLinkFromHere() {
    if (Link.capacity <= 0) {
        Link.written = 0;
        Link.firstWriteAt = -1;
    }
}

void WriteFrame(const char* bytes, size_t length) {
    Output.writingFrame = 1;
    WriteTty(bytes, length);
    if (QueueEmpty()) Output.writingFrame = 0;
}

bool FrameOnItsWay() { return Output.writingFrame != 0; }

bool WriteNow(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(TtyOut(), bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void WriteAhead(const char* bytes, size_t length) {
    Output.queuedFrom = Output.queuedTo = 0;
    if (WriteNow(bytes, length)) return;
    tcflush(TtyOut(), TCOFLUSH);
    Output.answered = Output.asked;  // the requests in the tty are gone with it
    WriteNow(bytes, length);
}

void DropQueue() {
    Output.queuedFrom = Output.queuedTo = 0;
    Output.writingFrame = 0;
}
