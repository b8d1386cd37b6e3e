// A copy of the whole text screen and the cursor position, taken at start and
// written back on the way back to the system.
#pragma once

#include <cstdint>

#include "platform/machine.h"

struct ScreenSnapshotData {
    uint8_t Characters[pc::kColumns][pc::kRows];   // [column - 1][row - 1]
    uint16_t Attributes[pc::kColumns][pc::kRows];  // attribute in the low 8 bits
    int16_t SavedColumn;
    int16_t SavedRow;
};

// The snapshot's state as the program starts: all zero, nothing captured.
void SnapshotReset();
// The screen as the capture took it.
const ScreenSnapshotData& ScreenSnapshot();

void CaptureScreen();  // leaves the cursor at (80, 25)
void RestoreScreen();  // every cell in place, then the cursor put back
