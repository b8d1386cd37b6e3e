// The group's service on a terminal: what the options ask for, set up before
// the terminal is taken, and the session's end, reported on every way out.
#pragma once

#include <cstdint>

#include "service/session.h"
#include "terminal/options.h"

// Before the terminal is opened: the session (its clock starts with the
// host's, at 0), the peer, the log, the records folder and a place. A log or
// folder that cannot be used ends the process with a line on standard error
// and status 2 (that is for whoever set the service up, who tries it); a
// session that finds every place taken tells the applicant so in one line on
// standard output and ends with status 75.
void StartService(const ProgramOptions& options);

// The session's end, from the host's ways out: the program's exit code, a
// signal (SIGHUP is a hang-up), or a limit. Each appends the log line once;
// what comes after the first is not logged again.
void ServiceEndWithCode(int code, int64_t nowMs);
void ServiceEndBySignal(int signal, int64_t nowMs);
void ServiceEndByLimit(SessionLimit limit, int64_t nowMs);

// Writes a whole line to the applicant's terminal, waiting for it to go out
// (briefly: a terminal that takes nothing for a second loses it).
void ServiceTell(int fd, const char* line);
