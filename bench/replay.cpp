/*
 * Replays a scripted session on the simulation host and prices every present. Replay forks a child
 * in which RunChild hooks Observe to the terminal bytes and OnPresent to the presents, then runs
 * the program until SimEnded is thrown. At each present NotePresent feeds the new bytes to the
 * wire reader, prices the machine's cells and sorts the present by what changed. The child sends a
 * header, the records and the stream back through a pipe. StreamLength and RecordCount are never
 * set back to zero, so each replay needs a fresh process. SnapshotPresents makes the same run in
 * the calling process and keeps copies of the machine.
 */
#include "bench/replay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "app/run.h"
#include "bench/alloc_count.h"
#include "bench/floor.h"
#include "bench/wire.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "screens/screens.h"
#include "sim/host_sim.h"
#include "sim/keyscript.h"
#include "sim/terminal_bytes.h"
#include "vt/render.h"

using pc::TheMachine;

namespace {

constexpr int kRows = pc::kRows;
constexpr int kColumns = pc::kColumns;
constexpr int kPaletteEntries = 64;
constexpr size_t kMaxPresents = 200000;
constexpr size_t kMaxStreamBytes = size_t{64} << 20;
// Colours use the low 24 bits, so neither value can equal a real one. kAnyColour as a wanted
// colour matches whatever is shown; kUnknownColour as a shown one matches no real colour, which
// forces it to be set.
constexpr uint32_t kAnyColour = 0xFF000000u;
constexpr uint32_t kUnknownColour = 0xFE000000u;

// A cell as a terminal shows it, by the same rules as the renderer: a blank
// needs only its background, a full block only its foreground.
struct Look {
    uint8_t glyph;
    uint32_t fg;
    uint32_t bg;
};

// Module state (of the child that replays)
char Stream[kMaxStreamBytes];
size_t StreamLength;
size_t StreamFed;  // how much of the stream the wire reader has seen
bool StreamOverflow;
// Static arrays, so that recording adds nothing to the heap allocations being counted.
PresentFigures Records[kMaxPresents];
size_t RecordCount;
WireReader Reader;
pc::Cell PreviousCells[kRows][kColumns];
pc::DacColour PreviousDac[kPaletteEntries];
Look CellShown[kRows][kColumns];  // the cells as a typed character's glyph and colour cost counts them
// The colours last set in the cell count, carried from cell to cell and from one present to the
// next.
uint32_t CellPenFg, CellPenBg;
FloorEncoder* Floor;

void Observe(const char* bytes, size_t length) {
    // A piece that does not fit is dropped whole, and the flag makes Replay report an error,
    // because a stream with a gap cannot be cut into frames reliably.
    if (StreamLength + length > kMaxStreamBytes) {
        StreamOverflow = true;
        return;
    }
    std::memcpy(Stream + StreamLength, bytes, length);
    StreamLength += length;
}

int Digits(uint32_t v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

int RgbDigits(uint32_t rgb) { return Digits((rgb >> 16) & 0xFF) + Digits((rgb >> 8) & 0xFF) + Digits(rgb & 0xFF); }

// ESC [ 38;2;r;g;b m, ESC [ 48;2;r;g;b m, or both in one.
uint32_t SgrBytes(bool setFg, uint32_t fg, bool setBg, uint32_t bg) {
    // For text AA0000 on black: 3, then 7 + 5 digits for the foreground, 7 + 3 for the background
    // and 1 between them, 26 bytes in all.
    if (!setFg && !setBg) return 0;
    uint32_t n = 3;                     // ESC [ ... m
    if (setFg) n += 7 + RgbDigits(fg);  // "38;2;" and two ';'
    if (setBg) n += 7 + RgbDigits(bg);
    if (setFg && setBg) n += 1;  // the ';' between
    return n;
}

uint32_t GlyphBytes(uint8_t glyph) { return Cp437Utf8(glyph).length; }

// The low four bits of the attribute are the foreground. With blinking on, bit 7 means blink and
// three bits are left for the background: 0x9F is then blinking 15 on 1, and with blinking off
// steady 15 on 9. fg and bg return the real colours even where the look says kAnyColour, since the
// naive count sets both.
Look WantedLook(const pc::Cell& cell, bool blinkVisible, uint32_t& fg, uint32_t& bg) {
    const uint8_t a = cell.attribute;
    const bool blinkOn = TheMachine.blinkEnabled;
    fg = pc::TextColourRgb(a & 0x0F);
    bg = pc::TextColourRgb(blinkOn ? (a >> 4) & 0x07 : (a >> 4) & 0x0F);
    const bool hidden = blinkOn && (a & 0x80) && !blinkVisible;
    uint8_t g = cell.character;
    // Each of these shows nothing but background, so they are all made one blank and changes
    // between them cost nothing.
    if (g == 0x00 || g == 0xFF || fg == bg || hidden) g = ' ';
    if (g == ' ') return {' ', kAnyColour, bg};
    if (g == 0xDB) return {g, fg, kAnyColour};
    return {g, fg, bg};
}

bool Matches(uint32_t wanted, uint32_t shown) { return wanted == kAnyColour || wanted == shown; }

// row and col are 0-based while the window's constants are 1-based, hence the + 1.
bool InWindow(int row, int col) { return row + 1 == kWindowRow && col + 1 >= kWindowLeft && col + 1 <= kWindowRight; }

// Characters that do not count as typed: a single cell going back to one of them makes the present
// Other, not Typed.
bool Placeholder(uint8_t c) { return c == 0xFA || c == 0xF9 || c == 0xFE || c == ' ' || c == 0; }

void ResetCells() {
    for (auto& row : CellShown)
        for (Look& l : row) l = {' ', kUnknownColour, 0};  // a terminal cleared to black
    CellPenFg = CellPenBg = kUnknownColour;
}

// Looks at the machine as just presented.
void NotePresent(PresentKind forced, bool first) {
    // What this function allocates must not be counted as the program's own heap use.
    AllocCountPause pause;
    if (RecordCount >= kMaxPresents) return;
    PresentFigures& f = Records[RecordCount++];
    f.at = SimNow();

    // The renderer's bytes for this present.
    while (StreamFed < StreamLength) {
        // WireFeed stops after each frame's end, so this goes on until the new bytes are used up.
        // A frame is booked on the present at which its end marker is seen.
        bool ended = false;
        StreamFed += WireFeed(Reader, Stream + StreamFed, StreamLength - StreamFed, ended);
        if (ended) {
            f.bytes += Reader.frameBytes;
            f.cellBytes += WireBytesIn(Reader, 1, 1, kColumns, kRows) -
                           WireBytesIn(Reader, kWindowLeft, kWindowRow, kWindowRight, kWindowRow);
        }
    }

    bool dacChanged = first;
    // There is no early exit on a difference, because every entry of PreviousDac has to be brought
    // up to date.
    for (int i = 0; i < kPaletteEntries; ++i) {
        const pc::DacColour& d = TheMachine.dac[i];
        const pc::DacColour& p = PreviousDac[i];
        if (d.red != p.red || d.green != p.green || d.blue != p.blue) dacChanged = true;
        PreviousDac[i] = d;
    }

    const bool blinkVisible = RenderBlinkVisible(SimNow());
    int changedInWindow = 0, changedOutside = 0, menuRowsOnly = 1;
    uint8_t lastOutsideChar = 0;
    f.naive = 3;  // ESC [ H
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const pc::Cell& cell = TheMachine.cells[row][col];
            uint32_t fg, bg;
            const Look wanted = WantedLook(cell, blinkVisible, fg, bg);
            f.naive += SgrBytes(true, fg, true, bg) + GlyphBytes(wanted.glyph);

            pc::Cell& before = PreviousCells[row][col];
            // This compares the raw cells, so a change that cannot be seen still helps decide the
            // kind of present; changedCells and cellFloor below go by looks instead.
            if (first || before.character != cell.character || before.attribute != cell.attribute) {
                if (InWindow(row, col)) {
                    ++changedInWindow;
                } else {
                    ++changedOutside;
                    lastOutsideChar = cell.character;
                    if (row + 1 != 13 && row + 1 != 15) menuRowsOnly = 0;
                }
            }
            before = cell;

            Look& shown = CellShown[row][col];
            if (wanted.glyph == shown.glyph && Matches(wanted.fg, shown.fg) && Matches(wanted.bg, shown.bg)) continue;
            // A colour the look does not need is not set, so a blank never pays for a foreground
            // and the pen keeps its old one.
            const bool setFg = wanted.fg != kAnyColour && wanted.fg != CellPenFg;
            const bool setBg = wanted.bg != kAnyColour && wanted.bg != CellPenBg;
            const uint32_t cost = SgrBytes(setFg, wanted.fg, setBg, wanted.bg) + GlyphBytes(wanted.glyph);
            if (setFg) CellPenFg = wanted.fg;
            if (setBg) CellPenBg = wanted.bg;
            // The cell gets the pen's colours and not the wanted ones, so that CellShown holds
            // what the terminal would really have there and never kAnyColour.
            shown = {wanted.glyph, CellPenFg, CellPenBg};
            // Cells in the window cost nothing here, yet they still move the pen and count in
            // changedCells.
            if (!InWindow(row, col)) f.cellFloor += cost;
            ++f.changedCells;
        }
    }
    f.floor = static_cast<uint32_t>(Floor->Frame(SimNow()).size());

    // The order decides: a palette change wins over any change of cells. One cell outside the
    // window turning to 'A' is Typed, even when the window changed too; turning to 0xFA it is
    // Other.
    if (forced == PresentKind::Start) {
        f.kind = PresentKind::Start;
    } else if (dacChanged) {
        f.kind = PresentKind::Fade;
        f.fadeLevel = TheMachine.dac[63].red;  // white at the captured palette
    } else if (changedOutside == 0 && changedInWindow > 0) {
        f.kind = PresentKind::Message;
    } else if (changedOutside == 1 && !Placeholder(lastOutsideChar)) {
        f.kind = PresentKind::Typed;
    } else if (changedOutside > 1 && menuRowsOnly) {
        f.kind = PresentKind::Menu;
    } else {
        f.kind = PresentKind::Other;
    }
}

void OnPresent() { NotePresent(PresentKind::Other, false); }

// Sent as raw bytes, which works because both ends are the same program. records and streamBytes
// tell the parent how much follows; with an error set, nothing follows.
struct Header {
    int exitCode;
    int64_t virtualMs;
    uint64_t allocations;
    uint64_t throwAllocations;
    uint64_t records;
    uint64_t streamBytes;
    bool overflow;
    char error[200];
};

[[noreturn]] void RunChild(const ReplaySetup& setup, int fd) {
    Header h{};
    SimConfig config;
    std::string error;
    if (!ParseKeyScript(setup.keys, config.presses, error)) {
        std::snprintf(h.error, sizeof h.error, "%s", error.c_str());
        WriteAll(fd, &h, sizeof h);
        _exit(0);
    }
    config.keyGapMs = setup.keyGapMs;
    config.seed = setup.seed;

    // What ending a run by an exception costs the heap, alone.
    AllocCountStart();
    try {
        throw SimEnded{0};
    } catch (const SimEnded&) {
    }
    AllocCountStop();
    h.throwAllocations = AllocCount();

    SimReset(config);
    ResetCells();
    FloorEncoder floor(false);
    // NotePresent uses Floor, so this must come before the first call below. The encoder is a
    // local, which is enough because this function leaves only by _exit.
    Floor = &floor;
    SimObserveTerminalBytes(Observe);
    SimStartTerminalBytes();
    // The power-on screen is noted by hand before the observer is attached, so it becomes the
    // first record, with every cell taken as changed.
    NotePresent(PresentKind::Start, true);
    SimObservePresents(OnPresent);

    AllocCountStart();
    try {
        if (setup.screen == 0) RunProgram();
        StartUpModules();
        DrawScreen(setup.screen);
        EndProgram(0);
    } catch (const SimEnded& end) {
        h.exitCode = end.code;
    }
    AllocCountStop();
    h.allocations = AllocCount();
    h.virtualMs = SimNow();

    SimObservePresents(nullptr);
    // The stream length is read only after this, so bytes sent while closing are kept in the
    // stream though they belong to no present.
    SimCloseTerminalBytes();
    h.records = RecordCount;
    h.streamBytes = StreamLength;
    // RecordCount stops at the limit, so a full table is taken as overflow even if no present was
    // dropped.
    h.overflow = StreamOverflow || RecordCount >= kMaxPresents;
    WriteAll(fd, &h, sizeof h);
    WriteAll(fd, Records, RecordCount * sizeof Records[0]);
    WriteAll(fd, Stream, StreamLength);
    _exit(0);
}

}  // namespace

ReplayResult Replay(const ReplaySetup& setup) {
    ReplayResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.error = "pipe failed";
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(setup, fds[1]);
    }
    // While the parent held a write end, a child that died early would never show as end of file.
    close(fds[1]);
    Header h{};
    bool ok = ReadAll(fds[0], &h, sizeof h);
    if (ok && h.error[0] == 0) {
        // The order and sizes must match the three writes at the end of RunChild.
        result.presents.resize(h.records);
        result.bytes.resize(h.streamBytes);
        ok = ReadAll(fds[0], result.presents.data(), h.records * sizeof(PresentFigures)) &&
             ReadAll(fds[0], result.bytes.data(), h.streamBytes);
    }
    close(fds[0]);
    int status = 0;
    // The wait comes after the reading: a child with more to send than the pipe holds would block
    // in write, and both processes would wait for ever.
    waitpid(pid, &status, 0);
    if (!ok) {
        result.error = "the replay ended early";
    } else if (h.error[0]) {
        result.error = h.error;
    } else if (h.overflow) {
        result.error = "the replay outgrew its buffers";
    } else {
        result.ok = true;
    }
    result.exitCode = h.exitCode;
    result.virtualMs = h.virtualMs;
    result.allocations = h.allocations;
    result.throwAllocations = h.throwAllocations;
    uint64_t inFrames = 0;
    for (const PresentFigures& f : result.presents) inFrames += f.bytes;
    // With 5000 bytes in the stream and 4800 claimed by presents, 200 lie outside the frames.
    result.outsideFrames = result.bytes.size() - inFrames;
    return result;
}

// A pipe may take less than it is given, so the rest is tried again; ReadAll does the same for
// short reads and counts end of file as failure.
bool WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t length) {
    char* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = read(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

std::vector<Snapshot>* Snapshots;  // where SnapshotPresents keeps them

void TakeSnapshot() { Snapshots->push_back({pc::TheMachine, SimNow()}); }

}  // namespace

bool SnapshotPresents(const ReplaySetup& setup, bool powerOn, std::vector<Snapshot>& frames) {
    SimConfig config;
    std::string error;
    if (!ParseKeyScript(setup.keys, config.presses, error)) return false;
    config.keyGapMs = setup.keyGapMs;
    config.seed = setup.seed;
    // Snapshots hold whole machines, so room is made up front to spare copying them as the vector
    // grows; more than 8192 still fit.
    frames.reserve(8192);
    Snapshots = &frames;
    SimReset(config);
    // Taken before the program runs and before the observer is set, so the power-on state is
    // always the first entry.
    if (powerOn) TakeSnapshot();
    SimObservePresents(TakeSnapshot);
    try {
        if (setup.screen == 0) RunProgram();
        StartUpModules();
        DrawScreen(setup.screen);
        EndProgram(0);
    } catch (const SimEnded&) {
    }
    SimObservePresents(nullptr);
    Snapshots = nullptr;
    return true;
}
