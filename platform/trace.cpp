/*
 * Writes one line per operation to the FILE given to SetTraceFile, and nothing while there is
 * none. Both entry points share Write and differ only in the time stamp.
 */
#include "platform/trace.h"

#include <cinttypes>
#include <cstdarg>

#include "platform/host.h"

namespace {

// Module state
struct TraceState {
    FILE* file = nullptr;
};
TraceState State;

void Write(int64_t at, const char* format, va_list args) {
    std::fprintf(State.file, "%" PRId64 " ", at);
    std::vfprintf(State.file, format, args);
    std::fputc('\n', State.file);
}

}  // namespace

void TraceOp(const char* format, ...) {
    // Returning here keeps Write from a null FILE and spares the HostNow call.
    if (!State.file) return;
    va_list args;
    va_start(args, format);
    Write(HostNow(), format, args);
    va_end(args);
}

void TraceOpAt(int64_t at, const char* format, ...) {
    if (!State.file) return;
    va_list args;
    va_start(args, format);
    Write(at, format, args);
    va_end(args);
}

void SetTraceFile(FILE* file) { State.file = file; }

bool Tracing() { return State.file != nullptr; }
