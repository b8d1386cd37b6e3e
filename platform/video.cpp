/*
 * Serves the cursor shape, the cell at the cursor and the DAC colours of the emulated PC. Reads
 * and writes are traced, and a write that alters a value calls NoteChange so that hosts present
 * it. Hiding and showing the cursor go through the shape services, and the shape found first is
 * kept for RestoreCursorAtStart.
 */
#include "platform/video.h"

#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/trace.h"

using pc::TheMachine;

namespace {

// The machine these services change; pc::TheMachine is the same, read-only.
pc::Machine& Changed() { return pc::MachineToChange(); }

}  // namespace

namespace {

// Module state
struct VideoState {
    CursorShape shapeAtStart;  // as the first HideCursor or ShowCursor found it
    bool shapeAtStartKnown;
};
VideoState State;

// Changes the off bit and keeps the scan lines: a start of 6 becomes 0x26 when hidden and 6 again
// when shown. Each call traces both a shape read and a shape write.
void SetCursorOffBit(bool off) {
    CursorShape shape = GetCursorShape();
    // Only the first call since VideoReset records the shape, before the bit changes; a later one
    // could find a shape already altered here.
    if (!State.shapeAtStartKnown) {
        State.shapeAtStart = shape;
        State.shapeAtStartKnown = true;
    }
    if (off)
        shape.start |= pc::kCursorOffBit;
    else
        shape.start &= static_cast<uint8_t>(~pc::kCursorOffBit);
    SetCursorShape(shape.start, shape.end);
}

}  // namespace

CursorShape GetCursorShape() {
    const CursorShape shape{TheMachine.cursorStart, TheMachine.cursorEnd};
    TraceOp("GetCursorShape = %d %d", shape.start, shape.end);
    return shape;
}

void SetCursorShape(uint8_t start, uint8_t end) {
    TraceOp("SetCursorShape %d %d", start, end);
    // An equal shape is still traced but not counted, so repeated calls cause no new present.
    if (TheMachine.cursorStart == start && TheMachine.cursorEnd == end) return;
    Changed().cursorStart = start;
    Changed().cursorEnd = end;
    pc::NoteChange();
}

pc::Cell ReadCellAtCursor() {
    const pc::Cell& c = pc::CellAt(TheMachine.cursorColumn, TheMachine.cursorRow);
    TraceOp("ReadCellAtCursor = %d %d", c.character, c.attribute);
    return {c.character, c.attribute};
}

void WriteCellAtCursor(uint8_t character, uint8_t attribute) {
    TraceOp("WriteCellAtCursor %d %d", character, attribute);
    pc::Cell& c = pc::CellToChange(TheMachine.cursorColumn, TheMachine.cursorRow);
    if (c.character == character && c.attribute == attribute) return;
    c.character = character;
    c.attribute = attribute;
    pc::NoteChange();
}

pc::DacColour ReadDacEntry(uint8_t index) {
    const pc::DacColour& d = TheMachine.dac[index];
    TraceOp("ReadDacEntry %d = %d %d %d", index, d.red, d.green, d.blue);
    return {d.red, d.green, d.blue};
}

void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    TraceOp("WriteDacEntry %d %d %d %d", index, red, green, blue);
    // The DAC keeps six bits of each component.
    const pc::DacColour d{static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                          static_cast<uint8_t>(blue & 0x3F)};
    pc::DacColour& e = Changed().dac[index];
    // Compared after masking: 64 is kept as 0, so writing it over 0 is no change, though the trace
    // shows 64.
    if (e.red == d.red && e.green == d.green && e.blue == d.blue) return;
    e = d;
    pc::NoteChange();
}

void HideCursor() { SetCursorOffBit(true); }

void ShowCursor() { SetCursorOffBit(false); }

void RestoreCursorAtStart() { SetCursorShape(State.shapeAtStart.start, State.shapeAtStart.end); }

void VideoReset() { State = {}; }
