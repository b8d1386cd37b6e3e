#include "platform/trace.h"

#include <cinttypes>
#include <cstdarg>

#include "platform/host.h"

FILE* TraceFile = nullptr;

namespace {

void Write(int64_t at, const char* format, va_list args) {
    std::fprintf(TraceFile, "%" PRId64 " ", at);
    std::vfprintf(TraceFile, format, args);
    std::fputc('\n', TraceFile);
}

}  // namespace

void TraceOp(const char* format, ...) {
    if (!TraceFile) return;
    va_list args;
    va_start(args, format);
    Write(HostNow(), format, args);
    va_end(args);
}

void TraceOpAt(int64_t at, const char* format, ...) {
    if (!TraceFile) return;
    va_list args;
    va_start(args, format);
    Write(at, format, args);
    va_end(args);
}
