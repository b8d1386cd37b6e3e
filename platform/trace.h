// A trace of every platform operation, one line each: the host's millisecond,
// the operation's name, its arguments and "= result" where it has one, in
// decimal. Off unless a host opens it (the simulation driver's --trace).
#pragma once

#include <cstdint>
#include <cstdio>

// The FILE the trace goes to, which the host opens, and closes after
// SetTraceFile(nullptr); nullptr (the start) for none.
void SetTraceFile(FILE* file);
bool Tracing();

// Writes "<now> <printf text>\n" when the trace is open.
void TraceOp(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, stamped with an earlier moment: when an operation that waited was called.
void TraceOpAt(int64_t at, const char* format, ...) __attribute__((format(printf, 2, 3)));

