// Not built yet: the terminal host's own issue writes the renderer's bytes.
#include "sim/host_sim.h"

bool SimOpenTerminalBytes(const char*, std::string& error) {
    error = "--terminal-bytes is not built yet";
    return false;
}
void SimTerminalBytesPresent() {}
void SimCloseTerminalBytes() {}
