// The renderer on random machine states, terminals and buffer sizes: it must
// not crash, never write past the buffer it was given, and never send a byte
// that a terminal would take as a control outside the sequences it means.
//
// An input is a terminal and one frame, or two for one input in four. Most
// frames change a few cells, as the program's do; one in eight changes a
// block of rows, and one in eight the palette or the attribute map, so that
// whole repaints, both ways of writing a large frame and frames sent in pieces
// still come, without every input paying for them. Every frame costs the
// renderer a pass over the whole screen however little it changes, so the
// second frame, the printed screen and the way back cut short are where the
// input asks for them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine.h"
#include "platform/machine_state.h"
#include "vt/render.h"

namespace {

char Buffer[kRenderBufferBytes + 64];

constexpr int kMostCellsChanged = 40;  // in a frame of a few changes
constexpr int kMostPieces = 2;         // of a frame sent to a slow terminal
constexpr int kMostRowsChanged = 5;    // in a large frame

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t Next() { return size ? data[at++ % size] : 0; }
};

// The 64 bytes after the capacity given, which nothing may write.
size_t Guarded(size_t capacity) {
    std::memset(Buffer + capacity, 0x55, 64);
    return capacity;
}

void Check(const char* bytes, size_t n, size_t capacity, const RenderTerminal& t, bool lines) {
    if (n > capacity) __builtin_trap();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        // CR, LF and BS only ever come as the renderer's own moves (and line
        // ends of the printed screen); no other control goes out.
        const bool move = b == '\r' || b == '\n' || (b == '\b' && !lines);
        if ((b < 0x20 && b != 0x1B && !move) || b == 0x7F) __builtin_trap();
        if (!t.utf8 && !t.c1Glyphs && b >= 0x80 && b < 0xA0) __builtin_trap();
    }
    // Nothing was written past what the renderer says it wrote.
    for (size_t i = capacity; i < capacity + 64; ++i)
        if (Buffer[i] != 0x55) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size, 0};
    pc::PowerOn();
    RenderTerminal t;
    const uint8_t kind = in.Next();
    t.colours = static_cast<ColourDepth>(kind % 4);
    t.cursor = static_cast<CursorControl>((kind >> 2) % 3);
    t.utf8 = kind & 0x10;
    t.c1Glyphs = kind & 0x20;
    t.backgroundErase = kind & 0x40;
    const uint8_t cursorKind = in.Next();
    t.cursorStyle = cursorKind % 8 - 1;
    if (cursorKind & 0x10) std::memcpy(t.cursorReset, "\x1b[2 q", 6);
    t.cursorColour = cursorKind & 0x20;
    t.drawsCursor = cursorKind & 0x40;
    const uint8_t vocabulary = in.Next();
    t.synchronizedUpdate = vocabulary & 1;
    t.repeat = static_cast<GlyphRepeat>((vocabulary >> 1) % 3);
    t.columns = 1 + in.Next() + (in.Next() & 1) * 100;
    t.rows = 1 + in.Next() % 120;
    RenderReset(t);
    for (int frame = in.Next() % 4 == 0 ? 2 : 1; frame > 0; --frame) {  // two for one input in four
        const uint8_t change = in.Next();
        if (change % 8 == 0) {
            // Half the cells of up to five rows in four attributes: a frame
            // large enough to be written both ways, of a few colours, as a
            // screen of art is. (Each colour of a frame written colour by
            // colour costs a pass over the screen.)
            const uint8_t attributes[4] = {in.Next(), in.Next(), in.Next(), in.Next()};
            const int first = in.Next() % pc::kRows;
            const int last = first + in.Next() % kMostRowsChanged;
            for (int row = first; row <= last && row < pc::kRows; ++row)
                for (pc::Cell& c : pc::MachineToChange().cells[row]) {
                    const uint8_t pick = in.Next();
                    if (pick & 1) c = {in.Next(), attributes[pick >> 1 & 3]};
                }
        } else {
            for (int i = change % kMostCellsChanged; i > 0; --i) {
                const int at = (in.Next() | in.Next() << 8) % (pc::kColumns * pc::kRows);
                pc::MachineToChange().cells[at / pc::kColumns][at % pc::kColumns] = {in.Next(), in.Next()};
            }
        }
        // A change of the palette, the attribute map or blinking can change
        // every cell on the screen; a fade does it each step, but most frames
        // change none of them.
        const uint8_t whole = in.Next();
        if (whole % 8 == 0) {
            for (int i = in.Next() % 8; i > 0; --i)
                pc::MachineToChange().dac[in.Next() % 64] = {in.Next(), in.Next(), in.Next()};
            pc::MachineToChange().attributeMap[in.Next() % 16] = in.Next();
        }
        if (whole % 8 == 1) pc::MachineToChange().blinkEnabled = !pc::MachineToChange().blinkEnabled;
        pc::MachineToChange().cursorColumn = 1 + in.Next() % 80;
        pc::MachineToChange().cursorRow = 1 + in.Next() % 25;
        pc::MachineToChange().cursorStart = in.Next();
        pc::MachineToChange().cursorEnd = in.Next();
        if (in.Next() % 8 == 0) RenderResize(1 + in.Next() * 2, 1 + in.Next() % 120);
        const size_t capacity = in.Next() & 1 ? kRenderBufferBytes : 64 + (in.Next() << 4);
        const int64_t now = static_cast<int64_t>(in.Next()) * 37;
        // A slow terminal takes a large frame in pieces, a few at each
        // present; what is left goes out with the next frame.
        for (int piece = 0; piece < kMostPieces; ++piece) {
            const size_t n = RenderFrame(now, Buffer, Guarded(capacity));
            Check(Buffer, n, capacity, t, false);
            if (!RenderPending() || capacity < kRenderMinimumBytes) break;
        }
    }
    // The last screen printed into the normal screen, as at the end of a run
    // that changed it; a whole screen's worth, so only where the input asks.
    if ((cursorKind & 0x80) && (vocabulary & 0xE0) == 0xE0) {  // one input in sixteen
        Check(Buffer, RenderPrintScreen(Buffer, Guarded(kRenderBufferBytes / 2)), kRenderBufferBytes / 2, t, true);
    }
    // The way back, after a frame whose bytes the host could not write whole
    // where the input says so.
    const bool cutShort = in.Next() & 1;
    Check(Buffer, RenderLeave(Buffer, Guarded(200), cutShort), 200, t, false);
    return 0;
}
