#include "tests/app_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "app/run.h"
#include "platform/trace.h"
#include "sim/host_sim.h"

namespace app_test {

void StartInProcess(const std::string& keys, int64_t keyGapMs) {
    SimConfig config;
    std::string error;
    if (!ParseKeyScript(keys, config.presses, error)) throw std::runtime_error(error);
    config.keyGapMs = keyGapMs;
    config.idleLimitMs = 100'000;  // longer than a whole cycle of the message
    SimReset(config);
    StartUpModules();
}

TraceCapture::TraceCapture() {
    TraceFile = open_memstream(&buffer_, &size_);
    if (!TraceFile) throw std::runtime_error("open_memstream failed");
}

TraceCapture::~TraceCapture() {
    if (!stopped_) {
        std::fclose(TraceFile);
        TraceFile = nullptr;
    }
    std::free(buffer_);
}

std::vector<TraceLine> TraceCapture::Stop() {
    if (!stopped_) {
        std::fclose(TraceFile);
        TraceFile = nullptr;
        stopped_ = true;
    }
    std::vector<TraceLine> lines;
    std::istringstream in(std::string(buffer_ ? buffer_ : "", size_));
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        lines.push_back({std::stol(line.substr(0, space)), line.substr(space + 1)});
    }
    return lines;
}

SimRun ProgramRun(const std::string& keys, const std::string& workDir) {
    SimRun run;
    run.args = {"--keys", "<wait:2000>" + keys, "--key-gap", "100"};
    run.workDir = workDir.empty() ? MakeTempDir() : workDir;
    return run;
}

std::string ExpectedRecord(const std::array<std::string, 15>& a) {
    const std::string crlf = "\r\n";
    return "Name...............:" + a[0] + crlf + "Handle.............:" + a[1] + crlf + "Email..............:" + a[2] +
           crlf + "Age................:" + a[3] + crlf + "Voice #............:" + a[4] + crlf +
           "Affils.............:" + a[5] + crlf + "Recent Affils......:" + a[6] + crlf + "Years of drawing...:" + a[7] +
           crlf + "Why I want to join.:" + crlf + "[" + a[8] + "]" + crlf + "[" + a[9] + "]" + crlf + "[" + a[10] +
           "]" + crlf + "[" + a[11] + "]" + crlf + "[" + a[12] + "]" + crlf + "[" + a[13] + "]" + crlf + "[" + a[14] +
           "]" + crlf;
}

}  // namespace app_test
