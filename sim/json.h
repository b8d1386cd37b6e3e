// The machine state as JSON, for --json, and the screen found at start read
// back from that form, for --initial.
#pragma once

#include <string>

std::string SimStateJson(int exitCode);
bool SimLoadInitialScreen(const std::string& json, std::string& error);
