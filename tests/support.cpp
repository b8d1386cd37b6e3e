/*
 * Resets the simulation host and starts the modules for in-process tests, and gathers trace output
 * in a memory stream. Lines is the one reader of that stream: Ops, Stop and, through Ops, Count
 * work on the copy it splits.
 */
#include "tests/support.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "app/run.h"
#include "platform/trace.h"

void StartFreshMachine(const SimConfig& config) {
    SimReset(config);
    StartUpModules();
}

void StartFreshMachine(const std::string& keys, int64_t gapMs) {
    SimConfig config;
    std::string error;
    if (!ParseKeyScript(keys, config.presses, error)) throw std::runtime_error(error);
    config.keyGapMs = gapMs;
    config.idleLimitMs = 100'000;
    StartFreshMachine(config);
}

TraceCapture::TraceCapture() {
    file_ = open_memstream(&buffer_, &size_);
    if (!file_) throw std::runtime_error("open_memstream failed");
    SetTraceFile(file_);
}

TraceCapture::~TraceCapture() {
    Stop();
    std::free(buffer_);
}

std::vector<std::string> TraceCapture::Lines() {
    // A memory stream brings buffer_ and size_ up to date on a flush or close; without this the
    // latest lines could be missing.
    if (file_) std::fflush(file_);
    std::vector<std::string> lines;
    std::istringstream in(std::string(buffer_ ? buffer_ : "", size_));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> TraceCapture::Ops() {
    std::vector<std::string> ops;
    // With no space, find gives npos and npos + 1 is 0, so the line stays whole.
    for (const std::string& line : Lines()) ops.push_back(line.substr(line.find(' ') + 1));
    return ops;
}

int TraceCapture::Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& op : Ops())
        if (op.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

std::vector<TraceLine> TraceCapture::Stop() {
    if (file_) {
        // Closing leaves buffer_ allocated: Lines still reads it below, and the destructor frees
        // it.
        std::fclose(file_);
        file_ = nullptr;
        SetTraceFile(nullptr);
    }
    std::vector<TraceLine> timed;
    for (const std::string& line : Lines()) {
        const size_t space = line.find(' ');
        timed.push_back({std::stol(line.substr(0, space)), line.substr(space + 1)});
    }
    return timed;
}
