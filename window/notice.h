// What the program told at its end (a record that could not be created, a
// run-time error report), shown on its last screen in a box of the VGA's
// own letters until the window is closed: a desktop user sees no standard
// error.
#pragma once

#include <cstdint>

namespace notice {

constexpr int kMaxColumns = 72;  // characters on a line of the box; longer lines wrap
constexpr int kMaxLines = 16;    // lines of the told text in the box; the rest is left out

// The told text (UTF-8, lines ending in LF or CR LF) cut into the lines of
// the box, each in code page 437, at most kMaxColumns long (a character code
// page 437 lacks shows as '?'); their number. Empty lines at the end are
// left out.
int Lines(const char* told, uint8_t (&lines)[kMaxLines][kMaxColumns + 1]);

// Draws the box over dots (vga::kPictureBytes): the told text and, under it,
// how to close the window. Nothing when told is empty.
void Draw(const char* told, uint8_t* dots);

}  // namespace notice
