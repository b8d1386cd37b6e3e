// Support for the application flow's tests: a simulated PC in this process
// with scripted keys, a capture of the platform trace, and the record file
// as it should look.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/sim_process.h"

// Kept apart from the other modules' test support in the same binary.
namespace app_test {

// Powers a fresh simulated PC on in this process with these keys (a key
// script), the first press after keyGapMs and each next one keyGapMs after
// the last was taken. The flow's state is back at program start: the message
// at position 0, every answer empty.
void StartInProcess(const std::string& keys, int64_t keyGapMs = 0);

// One trace line: its virtual millisecond and the operation with its
// arguments, as the platform wrote it.
struct TraceLine {
    long ms;
    std::string op;
};

// Takes the platform trace while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    // Stops taking and returns what was taken.
    std::vector<TraceLine> Stop();

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    bool stopped_ = false;
};

// A whole run of the program in workDir (a fresh directory when empty) with
// these keys: the first once the title menu is up (the wipe before the title
// screen takes a key that comes sooner), each next one 100 ms after the last
// was taken.
SimRun ProgramRun(const std::string& keys, const std::string& workDir = "");

// The record the program should write for these fifteen answers.
std::string ExpectedRecord(const std::array<std::string, 15>& answers);

}  // namespace app_test
