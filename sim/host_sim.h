// The simulation host: a virtual millisecond clock that pauses advance at
// once, keys pressed at scripted virtual times, and the end of a run caught
// as a value. Used by the driver tovaskel-apply-sim and by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/keyscript.h"

struct SimConfig {
    std::vector<SimKeyPress> presses;
    int64_t keyGapMs = 2000;  // each press this long after the previous one was taken
    uint32_t seed = 1;
    int64_t idleLimitMs = 60000;  // keys run out and the program waits this long for one: exit 124
    // The service's limits (--idle-limit, --time-limit), 0 for none: no press
    // for sessionIdleMs, or sessionTimeMs from the start, ends the run with
    // the notice on standard output and exit 124.
    int64_t sessionIdleMs = 0;
    int64_t sessionTimeMs = 0;
    // Every pause comes back this long after its deadline, as on a busy
    // machine (for the tests; the driver keeps it 0).
    int64_t lateWakeMs = 0;
};

// Thrown by HostEnd so that a run ends where the program ends it.
struct SimEnded {
    int code;
};

constexpr int kSimIdleExit = 124;

// Powers the machine on and sets the clock to 0, with these keys and seed.
void SimReset(const SimConfig& config);

int64_t SimNow();
// The names of the text files the platform told complete in this run, in order.
std::vector<std::string> SimFilesWritten();
// Called at the end of every present, once its terminal bytes (if asked for)
// are made; nullptr stops it. For tools that look at each frame.
using SimPresentObserver = void (*)();
void SimObservePresents(SimPresentObserver observer);

