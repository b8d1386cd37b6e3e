// Key scripts of the simulation driver's --keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One press of a key: one code, or 0 and a scan code.
struct SimKeyPress {
    uint8_t codes[2];
    int count;
    int64_t waitBefore;  // virtual ms added before this press, beyond the gap
};

// Parses a key script: characters stand for themselves (UTF-8, mapped to code
// page 437), <enter> <esc> <bs> <tab> <up> ... <f12>, <lt>, <code:N> and
// <wait:MS>. False with a message on a script it cannot read.
bool ParseKeyScript(const std::string& script, std::vector<SimKeyPress>& presses, std::string& error);
