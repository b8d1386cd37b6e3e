// Not built yet: the screens' own issue draws the picture.
#include "sim/host_sim.h"

bool SimWritePng(const char*, std::string& error) {
    error = "--png is not built yet";
    return false;
}
