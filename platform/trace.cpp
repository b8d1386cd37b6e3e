#include "platform/trace.h"

#include <cinttypes>
#include <cstdarg>

#include "platform/host.h"

FILE* TraceFile = nullptr;

void TraceOp(const char* format, ...) {
    if (!TraceFile) return;
    std::fprintf(TraceFile, "%" PRId64 " ", HostNow());
    va_list args;
    va_start(args, format);
    std::vfprintf(TraceFile, format, args);
    va_end(args);
    std::fputc('\n', TraceFile);
}
