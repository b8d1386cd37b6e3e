#include "platform/console.h"

#include <cstring>

#include "platform/host.h"
#include "platform/host_services.h"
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
struct ConsoleState {
    uint8_t textAttribute = 0;
    uint64_t presentedChanges = ~uint64_t{0};  // TheMachine.changes at the last present
    int64_t lastPresentAt = INT64_MIN / 2;
    int64_t pauseDeadline = INT64_MIN / 2;  // where the last pause ended, on the host clock
    int64_t pauseReturnedAt = INT64_MIN / 2;  // when the host came back from it
    uint32_t randomSeed = 0;
};
ConsoleState State;

// When the machine is shown: the console asks the host to present at the
// moments a person could see the screen, never more often than it changes,
// and, unless a pause forces it, no more often than kFrameIntervalMs.

// A pause that starts this soon after the host came back from the previous
// one continues its schedule, so a run of pauses keeps to absolute deadlines,
// also where a busy machine woke the program late; a later one starts from
// now. A wake later than kStallMs (the program was stopped, or starved) ends
// the run as well: what follows starts from now rather than rushing through
// what was missed.
constexpr int64_t kScheduleSlackMs = 50;
constexpr int64_t kStallMs = 1000;

bool InRunOfPauses(int64_t now) {
    return State.pauseReturnedAt >= now - kScheduleSlackMs && State.pauseReturnedAt - State.pauseDeadline <= kStallMs;
}

// The program's millisecond now: within a run of pauses, where the last one
// ended; otherwise the host's clock.
int64_t ScheduleNow() {
    const int64_t now = HostNow();
    return InRunOfPauses(now) ? State.pauseDeadline : now;
}

void Present() {
    HostPresent();
    State.presentedChanges = TheMachine.changes;
    State.lastPresentAt = HostNow();
}

void SetCell(int column, int row, uint8_t character, uint8_t attribute) {
    pc::Cell& cell = pc::CellToChange(column, row);
    if (cell.character == character && cell.attribute == attribute) return;
    cell.character = character;
    cell.attribute = attribute;
    pc::NoteChange();
}

void SetCursor(int column, int row) {
    if (TheMachine.cursorColumn == column && TheMachine.cursorRow == row) return;
    Changed().cursorColumn = column;
    Changed().cursorRow = row;
    pc::NoteChange();
}

// Rows are compared and written as blocks, so that a scroll or a clear costs
// a few block moves rather than a compare for each of its cells. The screen's
// rows follow one another in memory, so rows first to last are one block.
static_assert(sizeof(pc::Cell) == 2 && sizeof TheMachine.cells == sizeof(pc::Cell) * pc::kColumns * pc::kRows,
              "the screen is one block of cells");

pc::Cell* Screen() { return &Changed().cells[0][0]; }
int At(int column, int row) { return (row - 1) * pc::kColumns + (column - 1); }

// Puts count cells at screen position `at` on, noting a change only if one
// differs. The cells may overlap the place they go to.
void PutCells(int at, const pc::Cell* cells, int count) {
    pc::Cell* to = Screen() + at;
    const size_t bytes = sizeof(pc::Cell) * static_cast<size_t>(count);
    if (std::memcmp(to, cells, bytes) == 0) return;
    std::memmove(to, cells, bytes);
    pc::NoteChange();
}

// Blanks from column `column` of row `first` to the end of row `last`.
void Blank(int column, int first, int last) {
    pc::Cell blanks[pc::kColumns];
    const pc::Cell blank{' ', State.textAttribute};
    for (pc::Cell& c : blanks) c = blank;
    for (int row = first; row <= last; ++row, column = 1)
        PutCells(At(column, row), blanks, pc::kColumns - column + 1);
}

// Rows first to last - 1 move down one, row last is lost.
void MoveRowsDown(int first, int last) {
    PutCells(At(1, first + 1), Screen() + At(1, first), (last - first) * pc::kColumns);
}

void ScrollUp() {
    PutCells(At(1, 1), Screen() + At(1, 2), (pc::kRows - 1) * pc::kColumns);
    Blank(1, pc::kRows, pc::kRows);
}

void LineFeed() {
    if (TheMachine.cursorRow < pc::kRows)
        SetCursor(TheMachine.cursorColumn, TheMachine.cursorRow + 1);
    else
        ScrollUp();
}

// Presents if anything visible changed since the last present.
void PresentChanged() {
    if (TheMachine.changes != State.presentedChanges) Present();
}

// Presents if anything changed and a frame interval has passed since the last.
void PresentIfDue() {
    if (TheMachine.changes != State.presentedChanges && HostNow() - State.lastPresentAt >= kFrameIntervalMs) Present();
}

}  // namespace

void ConsoleStartUp() {
    // The window is the whole screen; the colour is what stands under the
    // cursor, without blink.
    State.textAttribute = pc::CellAt(TheMachine.cursorColumn, TheMachine.cursorRow).attribute & 0x7F;
}

void ConsoleReset() { State = {}; }

uint8_t TextAttribute() { return State.textAttribute; }

void SetTextAttribute(uint8_t attribute) { State.textAttribute = attribute; }

void MoveCursor(int column, int row) {
    TraceOp("MoveCursor %d %d", column, row);
    if (column < 1 || column > pc::kColumns || row < 1 || row > pc::kRows) return;
    SetCursor(column, row);
}

int CursorColumn() {
    TraceOp("CursorColumn = %d", TheMachine.cursorColumn);
    return TheMachine.cursorColumn;
}

int CursorRow() {
    TraceOp("CursorRow = %d", TheMachine.cursorRow);
    return TheMachine.cursorRow;
}

void WriteChar(uint8_t c) {
    TraceOp("WriteChar %d", c);
    switch (c) {
        case 7:  // BEL
            HostBell(ScheduleNow());
            return;
        case 8:  // BS: nothing is erased
            if (TheMachine.cursorColumn > 1) SetCursor(TheMachine.cursorColumn - 1, TheMachine.cursorRow);
            return;
        case 13:  // CR
            SetCursor(1, TheMachine.cursorRow);
            return;
        case 10:  // LF
            LineFeed();
            return;
        default:
            SetCell(TheMachine.cursorColumn, TheMachine.cursorRow, c, State.textAttribute);
            if (TheMachine.cursorColumn < pc::kColumns) {
                SetCursor(TheMachine.cursorColumn + 1, TheMachine.cursorRow);
            } else {
                SetCursor(1, TheMachine.cursorRow);
                LineFeed();
            }
    }
}

void SetForeground(int colour) {
    TraceOp("SetForeground %d", colour);
    const int c = colour & 0xFF;
    uint8_t fg = static_cast<uint8_t>(c & 0x0F);
    if (c >= 16) fg |= 0x80;  // colours above 15 blink
    State.textAttribute = static_cast<uint8_t>((State.textAttribute & 0x70) | fg);
}

void SetBackground(int colour) {
    TraceOp("SetBackground %d", colour);
    State.textAttribute = static_cast<uint8_t>((State.textAttribute & 0x8F) | ((colour & 7) << 4));
}

void ClearScreen() {
    TraceOp("ClearScreen");
    Blank(1, 1, pc::kRows);
    SetCursor(1, 1);
}

void ClearToLineEnd() {
    TraceOp("ClearToLineEnd");
    Blank(TheMachine.cursorColumn, TheMachine.cursorRow, TheMachine.cursorRow);
}

void InsertLine() {
    TraceOp("InsertLine");
    MoveRowsDown(TheMachine.cursorRow, pc::kRows);
    Blank(1, TheMachine.cursorRow, TheMachine.cursorRow);
}

void Pause(int ms) {
    TraceOp("Pause %d", ms);
    if (ms <= 0) {
        HostPollInput();
        PresentIfDue();
        return;
    }
    PresentChanged();
    const int64_t now = HostNow();
    const int64_t start = InRunOfPauses(now) ? State.pauseDeadline : now;
    State.pauseDeadline = start + ms;
    HostWaitUntil(State.pauseDeadline);
    State.pauseReturnedAt = HostNow();
}

bool KeyWaiting() {
    HostPollInput();
    PresentIfDue();
    const bool waiting = pc::KeyQueued();
    TraceOp("KeyWaiting = %d", waiting ? 1 : 0);
    return waiting;
}

uint8_t ReadKeyCode() {
    const int64_t calledAt = HostNow();
    PresentChanged();
    if (!pc::KeyQueued()) {
        HostWaitForKey();
        // A wait for a key ends a run of pauses: the next one waits in full.
        State.pauseDeadline = State.pauseReturnedAt = INT64_MIN / 2;
    }
    const uint8_t code = pc::PopKey();
    TraceOpAt(calledAt, "ReadKeyCode = %d", code);
    return code;
}

void StartTone(int hz) {
    TraceOp("StartTone %d", hz);
    if (hz <= 18) return;  // below what the timer can divide down to
    Changed().toneHz = hz;
    HostTone(hz, ScheduleNow());
}

void StopTone() {
    TraceOp("StopTone");
    Changed().toneHz = 0;
    HostTone(0, ScheduleNow());
}

int RandomBelow(int n) {
    // A 32-bit linear congruential generator; the high bits of the product
    // give a uniform value below n.
    State.randomSeed = State.randomSeed * 134775813u + 1u;
    const int r = n <= 0 ? 0 : static_cast<int>((static_cast<uint64_t>(State.randomSeed) * static_cast<uint32_t>(n)) >> 32);
    TraceOp("RandomBelow %d = %d", n, r);
    return r;
}

void SeedRandom() {
    State.randomSeed = HostRandomSeed();
    TraceOp("SeedRandom");
}

void EndProgram(int code) {
    TraceOp("EndProgram %d", code);
    PresentChanged();
    HostEnd(code & 0xFF);
}
