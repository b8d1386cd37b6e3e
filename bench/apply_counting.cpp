// tovaskel-apply as it is, counting the heap allocations made after the
// terminal host's start-up until the program ends. The count is written at
// exit to the file that TOVASKEL_BENCH_ALLOC_REPORT names. With
// TOVASKEL_BENCH_TRACE it also writes the platform's trace there, so that the
// benchmark can see when each pause began and ended on the program's clock.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "bench/alloc_count.h"
#include "platform/trace.h"
#include "terminal/host_terminal.h"

namespace {

// Module state
const char* ReportPath;
char TraceBuffer[1 << 20];  // so that the trace allocates nothing

void Report() {
    AllocCountStop();
    if (!ReportPath) return;
    const int fd = open(ReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%llu\n", static_cast<unsigned long long>(AllocCount()));
    [[maybe_unused]] const ssize_t w = write(fd, line, static_cast<size_t>(n));
    close(fd);
}

}  // namespace

int main() {
    ReportPath = std::getenv("TOVASKEL_BENCH_ALLOC_REPORT");
    if (const char* trace = std::getenv("TOVASKEL_BENCH_TRACE")) {
        FILE* file = std::fopen(trace, "w");
        if (file) std::setvbuf(file, TraceBuffer, _IOFBF, sizeof TraceBuffer);
        SetTraceFile(file);
    }
    TerminalHostStart();
    std::atexit(Report);  // before counting: registering may allocate
    AllocCountStart();
    RunProgram();
}
