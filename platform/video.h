// Video BIOS and VGA services for display page 0 of the colour text screen.
#pragma once

#include <cstdint>

#include "platform/pc.h"

struct CursorShape {
    uint8_t start;  // bits 0-4 the first scan line; pc::kCursorOffBit hides the cursor
    uint8_t end;    // the last scan line
};

CursorShape GetCursorShape();                   // video BIOS function 03h
void SetCursorShape(uint8_t start, uint8_t end);  // video BIOS function 01h
pc::Cell ReadCellAtCursor();                    // video BIOS function 08h
// Puts a character and attribute into the cell under the cursor, as video BIOS
// function 09h does for one cell: every code is a glyph, and the cursor stays.
void WriteCellAtCursor(uint8_t character, uint8_t attribute);
pc::DacColour ReadDacEntry(uint8_t index);  // index to port 0x3C7, three reads of 0x3C9
void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);  // 0x3C8, 0x3C9

// The cursor off or on: only the off bit of its shape changes. The first of
// them notes the shape it finds, the one the user's cursor had.
void HideCursor();
void ShowCursor();
// Sets the cursor to the shape the first HideCursor or ShowCursor found, on
// the way back to the system.
void RestoreCursorAtStart();
// The video services' state as at power-on: no shape noted.
void VideoReset();
