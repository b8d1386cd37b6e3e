// A scripted run replayed in this process on the simulation host, with every
// present looked at: what the terminal renderer sent for it, what a naive
// renderer would send (every cell with both its colours), and the floor (the
// bench's own encoder, bench/floor.h, without REP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// The message window: row 24, columns 28 to 48.
constexpr int kWindowRow = 24;
constexpr int kWindowLeft = 28;
constexpr int kWindowRight = 48;

enum class PresentKind : uint8_t {
    Start,    // the first frame: the terminal cleared, the power-on screen
    Fade,     // the palette changed
    Message,  // only the message window changed
    Typed,    // one cell of a field changed to a typed character (and maybe the window)
    Menu,     // the title menu's items were redrawn
    Other,    // wipe steps, screens drawn at once, the cursor alone
};

struct PresentFigures {
    int64_t at = 0;  // virtual ms
    PresentKind kind = PresentKind::Other;
    int fadeLevel = -1;      // the level of a fade step, else -1
    uint32_t bytes = 0;      // what the renderer sent for this present
    uint32_t naive = 0;      // a cursor home, then every cell: SGR 38;2 and 48;2 and the glyph
    uint32_t floor = 0;      // the floor's bytes for this present
    uint32_t cellBytes = 0;  // the renderer's bytes that went to cells outside the window
    uint32_t cellFloor = 0;  // those cells' glyphs and the shortest colour changes between them
    int changedCells = 0;    // cells whose look changed
};

struct ReplaySetup {
    int screen = 0;  // 0: the whole program; 1-3: that screen drawn alone
    std::string keys;
    long keyGapMs = 2000;
    uint32_t seed = 1;
};

struct ReplayResult {
    bool ok = false;
    std::string error;
    std::vector<PresentFigures> presents;
    std::string bytes;              // the whole stream, as --terminal-bytes writes it
    uint64_t outsideFrames = 0;     // taking and giving back the terminal, the screen printed at the end
    uint64_t allocations = 0;       // heap allocations during the run
    uint64_t throwAllocations = 0;  // of those, what ending the run by an exception costs
    int exitCode = -1;
    int64_t virtualMs = 0;
};

// Runs in a child process of its own, so that every module starts zeroed.
ReplayResult Replay(const ReplaySetup& setup);

// The whole of a length through a pipe between the bench and a child of its
// own; false when the other end went away first.
bool WriteAll(int fd, const void* data, size_t length);
bool ReadAll(int fd, void* data, size_t length);

// The machine as a present showed it, at its virtual millisecond.
struct Snapshot {
    pc::Machine machine;
    int64_t at;
};

// Runs setup on the simulation host in this process (a child of the bench's
// own) and keeps the machine at every present, and first at power-on, as the
// terminal is taken, where powerOn asks; false when the keys do not parse.
bool SnapshotPresents(const ReplaySetup& setup, bool powerOn, std::vector<Snapshot>& frames);
