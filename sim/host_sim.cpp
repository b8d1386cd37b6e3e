#include "sim/host_sim.h"
#include "sim/terminal_bytes.h"

#include <cstdio>
#include <iterator>

#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/machine.h"
#include "platform/told.h"
#include "service/session.h"

namespace {

// Module state: one run's, put back whole by SimReset.
struct SimState {
    SimConfig config;
    int64_t clock = 0;
    size_t nextPress = 0;            // index of the next press to deliver
    bool pressInBuffer = false;      // the last press delivered has not been taken completely
    int64_t nextPressAt = 0;         // when the next press comes
    int64_t lastTakenAt = 0;         // when the last press was taken completely (or the start)
    bool polledSinceWait = false;    // the program looked for a key since its last pause
    // The files the platform told complete, kept without the heap (a run
    // allocates nothing once started): the first few, each cut to its room.
    char filesWritten[4][256] = {};
    int filesWrittenCount = 0;
};
SimState State;
// Set by a tool that looks at each frame; kept from one run to the next.
SimPresentObserver PresentObserver;

// Notices a press that the program has taken completely since the last call,
// and schedules the next.
void NoteTaken() {
    if (State.pressInBuffer && !pc::KeyQueued()) {
        State.pressInBuffer = false;
        State.lastTakenAt = State.clock;
        if (State.nextPress < State.config.presses.size())
            State.nextPressAt = State.clock + State.config.keyGapMs + State.config.presses[State.nextPress].waitBefore;
    }
}

void Deliver() {
    SessionNoteKey(State.clock);
    const SimKeyPress& p = State.config.presses[State.nextPress++];
    if (p.count == 2)
        pc::PushExtendedKey(p.codes[1]);
    else
        pc::PushKey(p.codes[0]);
    State.pressInBuffer = true;
}

bool PressDue(int64_t by) { return !State.pressInBuffer && State.nextPress < State.config.presses.size() && State.nextPressAt <= by; }

bool KeysRunOut() { return !State.pressInBuffer && State.nextPress >= State.config.presses.size(); }

[[noreturn]] void EndIdle() {
    State.clock = State.lastTakenAt + State.config.idleLimitMs;
    throw SimEnded{kSimIdleExit};
}

// A service's limit that comes by the virtual millisecond by, unless a press
// comes before it: the run ends at that moment, as the terminal host ends a
// session, with the notice.
void EndAtLimitBy(int64_t by) {
    const int64_t at = SessionLimitDeadline();
    if (at > by || PressDue(at - 1)) return;
    if (at > State.clock) State.clock = at;
    TellAtEndOn(1, SessionLimitNotice(SessionLimitReached(State.clock), false));
    throw SimEnded{kLimitStatus};
}

}  // namespace

void SimReset(const SimConfig& config) {
    State = SimState{config};
    State.nextPressAt = config.presses.empty() ? 0 : config.keyGapMs + config.presses[0].waitBefore;
    SessionStart(0);
    SessionSetLimits(State.config.sessionIdleMs, State.config.sessionTimeMs);
    PlatformReset();
}

int64_t SimNow() { return State.clock; }

int64_t HostNow() { return State.clock; }

void HostPollInput() {
    State.polledSinceWait = true;
    NoteTaken();
    EndAtLimitBy(State.clock);
    if (PressDue(State.clock)) Deliver();
}

void HostWaitUntil(int64_t deadline) {
    NoteTaken();
    // Only a pause between looks for a key is a wait for keys; other pauses
    // (a tune, say) take their time however long.
    const bool waitingForKeys = State.polledSinceWait;
    State.polledSinceWait = false;
    if (deadline <= State.clock) return;
    EndAtLimitBy(deadline);
    if (waitingForKeys && KeysRunOut() && deadline >= State.lastTakenAt + State.config.idleLimitMs) EndIdle();
    if (PressDue(deadline)) {
        if (State.nextPressAt > State.clock) State.clock = State.nextPressAt;
        Deliver();
    }
    EndAtLimitBy(deadline);
    State.clock = deadline + State.config.lateWakeMs;
}

void HostWaitForKey() {
    NoteTaken();
    if (pc::KeyQueued()) return;
    if (KeysRunOut()) {
        EndAtLimitBy(State.lastTakenAt + State.config.idleLimitMs);
        EndIdle();
    }
    EndAtLimitBy(State.nextPressAt);
    if (State.nextPressAt > State.clock) State.clock = State.nextPressAt;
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
    if (State.filesWrittenCount < static_cast<int>(std::size(State.filesWritten)))
        std::snprintf(State.filesWritten[State.filesWrittenCount++], sizeof State.filesWritten[0], "%s", name);
    SessionNoteSaved();
}

std::vector<std::string> SimFilesWritten() {
    return std::vector<std::string>(State.filesWritten, State.filesWritten + State.filesWrittenCount);
}

uint32_t HostRandomSeed() { return State.config.seed; }

void HostEnd(int code) {
    NoteTaken();
    throw SimEnded{code};
}
