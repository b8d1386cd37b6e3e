// The real program on a pseudo-terminal of 80 x 25, in real time: its output
// read as it comes and cut into frames at the synchronized-update markers,
// each stamped with the moment its first byte arrived. The terminal answers
// DA1 and says it has synchronized update, each when it reads the question.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/wire.h"

struct PtyFrame {
    int64_t ns = 0;        // monotonic time at which the frame began to arrive
    int64_t endNs = 0;     // and at which its last byte arrived
    uint32_t rows = 0;     // bit r-1 when row r was written
    bool window = false;   // the message window was written
    bool outside = false;  // something outside the window was written
    int cells = 0;         // cells written
    uint32_t bytes = 0;
};

struct PtyRun {
    pid_t pid = -1;       // the program
    pid_t launcher = -1;  // its parent on the pseudo-terminal
    int report = -1;      // what the launcher tells
    int master = -1;
    WireReader reader;
    uint64_t answeredAttributes = 0;  // DA1 and DECRQM answers typed back, as the terminal read the questions
    uint64_t answeredSynchronized = 0;
    // The link: the terminal takes at most this many bytes a second (0: as
    // fast as they come), in reads of what the rate allows since the last.
    double rate = 0;
    double tokens = 0;
    int64_t tokensAtNs = 0;
    bool keepBytes = false;  // every byte read goes into `bytes` too
    std::string bytes;
    int64_t frameStartNs = 0;
    std::vector<PtyFrame> frames;
    uint64_t bytesRead = 0;
    bool exited = false;     // the program has ended and its figures are in
    int status = 0;          // its wait status
    struct rusage usage {};  // its resource use, from wait4 in the launcher
};

int64_t NowNs();

// Starts program on a new pseudo-terminal in workDir, as a truecolor UTF-8
// xterm, through launcher (bench/launch.c); extraEnv holds NAME=VALUE entries.
bool PtyStart(PtyRun& run, const std::string& launcher, const std::string& program, const std::string& workDir,
              const std::vector<std::string>& extraEnv, std::string& error);

// Reads output until the monotonic time deadlineNs.
void PtyPump(PtyRun& run, int64_t deadlineNs);

// Whether the program has ended (its launcher reaped), without waiting.
bool PtyEnded(PtyRun& run);

// Reads until the program has ended and the terminal holds nothing more, or
// timeoutNs passes; whether it has.
bool PtyDrain(PtyRun& run, int64_t timeoutNs);

// Reads until a frame after index `from` satisfies test, or timeoutNs passes;
// the frame's index, or -1.
template <typename Test>
long PtyWaitFrame(PtyRun& run, size_t from, int64_t timeoutNs, Test test) {
    const int64_t deadline = NowNs() + timeoutNs;
    size_t seen = from;
    for (;;) {
        for (; seen < run.frames.size(); ++seen)
            if (test(run.frames[seen])) return static_cast<long>(seen);
        if (NowNs() >= deadline || run.exited) return -1;
        PtyPump(run, NowNs() + 2'000'000 < deadline ? NowNs() + 2'000'000 : deadline);
    }
}

void PtyWrite(PtyRun& run, const char* bytes);

// CPU time the program has spent so far in ns, from /proc (0 if unknown).
int64_t PtyCpuNs(const PtyRun& run);

// The program's own peak resident size so far in KiB, from /proc (0 if unknown).
long PtyPeakRssKb(const PtyRun& run);

// Sends a signal (0 for none) and waits up to timeoutNs for the program to
// end, reading its output meanwhile; false when it did not end (it is then
// killed).
bool PtyFinish(PtyRun& run, int signal, int64_t timeoutNs);
