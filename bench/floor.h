// The floor, and this renderer beside it, frame by frame: every present of a
// scripted run drawn again from snapshots of the machine by an encoder of the
// bench's own, which sends only the cells whose look must change, a colour
// only where a cell shows it and it differs, and between cells the shortest
// of every cursor move an xterm-like terminal knows (CUP, CHA, VPA, CUF, CUB,
// CUU, CUD, CNL, CPL, CR, LF, BS, RI) or the unchanged cells rewritten; in
// screen order and colour by colour, the shorter, with REP or without. The
// renderer draws the same frames in each of its vocabularies. Every frame of
// each is checked in libvterm against the machine, cell for cell, and the
// cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/replay.h"

// The floor's encoder, frame after frame on one 80 x 25 terminal in 24-bit
// colour that starts out unknown.
class FloorEncoder {
public:
    explicit FloorEncoder(bool repeat);
    ~FloorEncoder();
    FloorEncoder(const FloorEncoder&) = delete;
    FloorEncoder& operator=(const FloorEncoder&) = delete;
    // The bytes that bring the terminal to the machine (TheMachine) as it is
    // at `at`.
    std::string Frame(int64_t at);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The encodings drawn, in this order.
enum FloorColumn : int {
    kFloorPlain,        // the floor without REP
    kFloorRepeat,       // the floor with REP
    kOursMarkers,       // this renderer as the simulated terminal gets it: markers, no REP
    kOursPlain,         // no markers, no REP (a terminal without mode 2026)
    kOursRepeat,        // no markers, REP of every glyph
    kFloorColumns,
};

struct FloorRun {
    // Bytes of every present, for each encoding.
    std::vector<uint32_t> bytes[kFloorColumns];
    int inexactFrames[kFloorColumns] = {};  // frames after which libvterm did not show the machine
};

const char* FloorColumnName(int column);

// Runs in a child process; false with error set when it could not.
bool RunFloor(const ReplaySetup& setup, FloorRun& run, std::string& error);
