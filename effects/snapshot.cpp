// Capture and restore of the whole text screen. The restore puts each cell
// back in place through the video service, never through the console's
// character write: captured codes 7, 8, 10 and 13 are glyphs to bring back,
// not a bell or cursor moves, and writing the bottom-right cell must not
// scroll the screen.
#include "effects/snapshot.h"

#include "platform/console.h"
#include "platform/video.h"

namespace {

// Module state
ScreenSnapshotData Snapshot;  // all zero until the capture

// Reads the cell under the cursor: its attribute goes into the snapshot where
// the console says the cursor stands, its character back to the caller.
uint8_t ReadCellIntoSnapshot() {
    const pc::Cell cell = ReadCellAtCursor();
    const int column = CursorColumn();
    const int row = CursorRow();
    Snapshot.Attributes[column - 1][row - 1] = cell.attribute;
    return cell.character;
}

}  // namespace

void CaptureScreen() {
    Snapshot.SavedColumn = static_cast<int16_t>(CursorColumn());
    Snapshot.SavedRow = static_cast<int16_t>(CursorRow());
    for (int column = 1; column <= pc::kColumns; ++column) {
        for (int row = 1; row <= pc::kRows; ++row) {
            MoveCursor(column, row);
            Snapshot.Characters[column - 1][row - 1] = ReadCellIntoSnapshot();
        }
    }
    // The cursor stays at (80, 25); the restore puts it back.
}

void RestoreScreen() {
    for (int column = 1; column <= pc::kColumns; ++column) {
        for (int row = 1; row <= pc::kRows; ++row) {
            MoveCursor(column, row);
            SetTextAttribute(static_cast<uint8_t>(Snapshot.Attributes[column - 1][row - 1] & 0xFF));
            WriteCellAtCursor(Snapshot.Characters[column - 1][row - 1], TextAttribute());
        }
    }
    // TextAttribute is left as the attribute of (80, 25), the last cell written.
    MoveCursor(Snapshot.SavedColumn, Snapshot.SavedRow);
}

void SnapshotReset() { Snapshot = {}; }

const ScreenSnapshotData& ScreenSnapshot() { return Snapshot; }
