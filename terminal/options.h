// The options of the command around the program; the program itself takes no
// arguments.
#pragma once

#include <cstdint>

// What the command line asked for beyond the program itself: how the group
// serves it to applicants. With none of them given, nothing changes.
struct ProgramOptions {
    const char* records = nullptr;  // --records DIR: the records folder
    int64_t idleLimitMs = -1;       // --idle-limit: -1 when not given, 0 for none
    int64_t timeLimitMs = -1;       // --time-limit: likewise
    const char* log = nullptr;      // --log FILE
    int maxSessions = 0;            // --max-sessions N; 0 for no limit
    bool door = false;              // --door: the connection on standard input and output
    const char* dropfile = nullptr;  // --dropfile FILE: a board's DOOR32.SYS
    int node = -1;                  // the drop file's node, for the log; -1 for none
};

// The idle limit without --idle-limit: ten minutes for a service (a records
// folder, a door), none for a person at their own terminal.
constexpr int64_t kServiceIdleLimitMs = 10 * 60000;

// Reads the command line. --help and --version print to standard output and
// end the process with status 0, before anything needs a terminal; anything
// else it does not know, or a value it cannot use, prints the usage on
// standard error and ends the process with status 2. --window never reaches
// it: the window launcher takes it first (terminal/window_launch.h).
//
// A drop file is read here: the caller's time left becomes the time limit
// (the lower of the two when --time-limit is given too) and its node is kept.
// One that cannot be read or used ends the process with a line on standard
// error and status 2; a caller with plain ASCII is told in one line on
// standard output, the caller's screen, and the process ends with status 1.
void ReadCommandLine(int argc, char** argv);

// What ReadCommandLine found.
const ProgramOptions& CommandLineOptions();

// The limits in force: as given, or the defaults (0 for none).
inline int64_t IdleLimitMs(const ProgramOptions& options) {
    if (options.idleLimitMs >= 0) return options.idleLimitMs;
    return options.records || options.door ? kServiceIdleLimitMs : 0;
}
inline int64_t TimeLimitMs(const ProgramOptions& options) {
    return options.timeLimitMs > 0 ? options.timeLimitMs : 0;
}
