// Reads the renderer's byte stream as an 80 x 25 terminal would, far enough to
// tell the frames apart (synchronized-update markers, mode 2026, where the
// terminal has said it has the mode; elsewhere one frame a feed), which cells
// each frame writes, and which bytes each cell cost: its glyph and the control
// sequences that led up to it. Bytes after a frame's last glyph (the cursor,
// the end marker) and its begin marker are the frame's own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kWireColumns = 80;
constexpr int kWireRows = 25;

struct WireReader {
    // Parser state, kept across calls so that a sequence may be split.
    enum class State : uint8_t { Ground, Escape, Csi, Utf8 } state = State::Ground;
    char params[32] = {};
    int paramLength = 0;
    bool csiPrivate = false;
    bool csiIntermediate = false;
    int utf8Left = 0;
    int x = 1, y = 1;  // the terminal's cursor, 1-based
    bool glyphed = false;  // a glyph was the last thing written, for REP

    // Questions the bytes asked, so far, that a terminal answers.
    uint64_t attributeRequests = 0;     // DA1, ESC [ c
    uint64_t synchronizedRequests = 0;  // DECRQM for mode 2026

    // The frame being read.
    bool inFrame = false;
    uint64_t framesBegun = 0;
    uint32_t pending = 0;  // bytes since the last glyph (or the frame's start)
    uint32_t cellBytes[kWireRows][kWireColumns] = {};
    uint32_t frameBytes = 0;     // every byte of the frame, markers included
    uint32_t overheadBytes = 0;  // begin marker, what follows the last glyph
    int cellsWritten = 0;
    uint32_t rowsWritten = 0;  // bit r-1 for row r
};

// Starts a frame over (used when the bytes fed are one frame without markers).
void WireBeginFrame(WireReader& r);

// Feeds bytes until a frame's end marker has been read: returns how many bytes
// were taken, and sets frameEnded when it stopped at an end marker (the frame's
// figures are then complete until the next call).
size_t WireFeed(WireReader& r, const char* bytes, size_t length, bool& frameEnded);

// Bytes the frame spent on cells in rows top..bottom, columns left..right.
uint32_t WireBytesIn(const WireReader& r, int left, int top, int right, int bottom);
// Whether the frame wrote any cell in that rectangle, or any outside it.
bool WireWroteIn(const WireReader& r, int left, int top, int right, int bottom);
bool WireWroteOutside(const WireReader& r, int left, int top, int right, int bottom);
