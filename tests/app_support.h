// Support for the application flow's tests: whole runs of the program, and
// the record file as it should look. The in-process machine and the trace
// are in tests/support.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/sim_process.h"
#include "tests/support.h"

namespace app_test {

// A whole run of the program in workDir (a fresh directory when empty) with
// these keys: the first once the title menu is up (the wipe before the title
// screen takes a key that comes sooner), each next one 100 ms after the last
// was taken.
SimRun ProgramRun(const std::string& keys, const std::string& workDir = "");

// The record the program should write for these fifteen answers.
std::string ExpectedRecord(const std::array<std::string, 15>& answers);

}  // namespace app_test
