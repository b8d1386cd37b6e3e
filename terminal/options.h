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
};

// The idle limit without --idle-limit: ten minutes for a service (a records
// folder), none for a person at their own terminal.
constexpr int64_t kServiceIdleLimitMs = 10 * 60000;

// Reads the command line. --help and --version print to standard output and
// end the process with status 0, before anything needs a terminal; anything
// else it does not know, or a value it cannot use, prints the usage on
// standard error and ends the process with status 2. --window never reaches
// it: the window launcher takes it first (terminal/window_launch.h).
void ReadCommandLine(int argc, char** argv);

// What ReadCommandLine found.
const ProgramOptions& CommandLineOptions();

// The limits in force: as given, or the defaults (0 for none).
inline int64_t IdleLimitMs(const ProgramOptions& options) {
    if (options.idleLimitMs >= 0) return options.idleLimitMs;
    return options.records ? kServiceIdleLimitMs : 0;
}
inline int64_t TimeLimitMs(const ProgramOptions& options) {
    return options.timeLimitMs > 0 ? options.timeLimitMs : 0;
}
