#include "sim/host_sim.h"
#include "sim/terminal_bytes.h"

#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/machine.h"
#include "platform/told.h"
#include "service/session.h"

namespace {

// Module state
SimConfig Config;
int64_t Clock;
size_t NextPress;        // index of the next press to deliver
bool PressInBuffer;      // the last press delivered has not been taken completely
int64_t NextPressAt;     // when the next press comes
int64_t LastTakenAt;     // when the last press was taken completely (or the start)
bool PolledSinceWait;    // the program looked for a key since its last pause
SimPresentObserver PresentObserver;
std::vector<std::string> FilesWritten;  // as the platform told them complete

// Notices a press that the program has taken completely since the last call,
// and schedules the next.
void NoteTaken() {
    if (PressInBuffer && !pc::KeyQueued()) {
        PressInBuffer = false;
        LastTakenAt = Clock;
        if (NextPress < Config.presses.size())
            NextPressAt = Clock + Config.keyGapMs + Config.presses[NextPress].waitBefore;
    }
}

void Deliver() {
    SessionNoteKey(Clock);
    const SimKeyPress& p = Config.presses[NextPress++];
    if (p.count == 2)
        pc::PushExtendedKey(p.codes[1]);
    else
        pc::PushKey(p.codes[0]);
    PressInBuffer = true;
}

bool PressDue(int64_t by) { return !PressInBuffer && NextPress < Config.presses.size() && NextPressAt <= by; }

bool KeysRunOut() { return !PressInBuffer && NextPress >= Config.presses.size(); }

[[noreturn]] void EndIdle() {
    Clock = LastTakenAt + Config.idleLimitMs;
    throw SimEnded{kSimIdleExit};
}

// A service's limit that comes by the virtual millisecond by, unless a press
// comes before it: the run ends at that moment, as the terminal host ends a
// session, with the notice.
void EndAtLimitBy(int64_t by) {
    const int64_t at = SessionLimitDeadline();
    if (at > by || PressDue(at - 1)) return;
    if (at > Clock) Clock = at;
    TellAtEndOn(1, SessionLimitNotice(SessionLimitReached(Clock), false));
    throw SimEnded{kLimitStatus};
}

}  // namespace

void SimReset(const SimConfig& config) {
    Config = config;
    Clock = 0;
    FilesWritten.clear();
    NextPress = 0;
    PressInBuffer = false;
    LastTakenAt = 0;
    PolledSinceWait = false;
    NextPressAt = Config.presses.empty() ? 0 : Config.keyGapMs + Config.presses[0].waitBefore;
    SessionStart(0);
    SessionSetLimits(Config.sessionIdleMs, Config.sessionTimeMs);
    PlatformReset();
}

int64_t SimNow() { return Clock; }

int64_t HostNow() { return Clock; }

void HostPollInput() {
    PolledSinceWait = true;
    NoteTaken();
    EndAtLimitBy(Clock);
    if (PressDue(Clock)) Deliver();
}

void HostWaitUntil(int64_t deadline) {
    NoteTaken();
    // Only a pause between looks for a key is a wait for keys; other pauses
    // (a tune, say) take their time however long.
    const bool waitingForKeys = PolledSinceWait;
    PolledSinceWait = false;
    if (deadline <= Clock) return;
    EndAtLimitBy(deadline);
    if (waitingForKeys && KeysRunOut() && deadline >= LastTakenAt + Config.idleLimitMs) EndIdle();
    if (PressDue(deadline)) {
        if (NextPressAt > Clock) Clock = NextPressAt;
        Deliver();
    }
    EndAtLimitBy(deadline);
    Clock = deadline;
}

void HostWaitForKey() {
    NoteTaken();
    if (pc::KeyQueued()) return;
    if (KeysRunOut()) {
        EndAtLimitBy(LastTakenAt + Config.idleLimitMs);
        EndIdle();
    }
    EndAtLimitBy(NextPressAt);
    if (NextPressAt > Clock) Clock = NextPressAt;
    Deliver();
}

void HostPresent() {
    SimTerminalBytesPresent();
    if (PresentObserver) PresentObserver();
}

void SimObservePresents(SimPresentObserver observer) { PresentObserver = observer; }

void HostBell(int64_t) {}

void HostTone(int, int64_t) {}

void HostFileWritten(const char* name) {
    FilesWritten.push_back(name);
    SessionNoteSaved();
}

const std::vector<std::string>& SimFilesWritten() { return FilesWritten; }

uint32_t HostRandomSeed() { return Config.seed; }

void HostEnd(int code) {
    NoteTaken();
    throw SimEnded{code};
}
