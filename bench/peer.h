// A peer on the same frames: every present of a scripted session drawn again
// through ncursesw, in direct colour (xterm-direct) and in 256 colours, and
// through this program's renderer, each counted for bytes and CPU, and each
// frame checked in libvterm against what the machine held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/replay.h"

struct PeerFigures {
    std::string name;
    double bytes = 0;
    double cpuMs = 0;
    int frames = 0;
    int inexactFrames = 0;    // frames after which some cell was not as the machine held it
    long inexactCells = 0;    // summed over frames
    long paletteCells = 0;    // of those, cells whose colour came as a palette index below 16
};

// Runs in a child process; empty with error set when it could not.
std::vector<PeerFigures> RunPeers(const ReplaySetup& setup, std::string& error);
