// Text console services: the console window (the whole 80x25 screen), the
// keyboard, the speaker, the clock, random numbers and program end, in the
// manner of a DOS run time's CRT unit. Columns and rows are 1-based.
#pragma once

#include <cstdint>

// The console's current colour attribute: bits 0-3 foreground, 4-6
// background, 7 blink. Every character written and every blank filled takes
// it; callers also set it directly.
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);

// The console's state as at power-on (part of PlatformReset): attribute and
// random seed 0, no pause schedule, no present remembered.
void ConsoleReset();

// The platform's start-up: the window becomes the whole screen and
// TextAttribute the attribute under the cursor with its blink bit cleared.
void ConsoleStartUp();

void MoveCursor(int column, int row);  // a position outside the window is ignored
int CursorColumn();
int CursorRow();

// Writes one character at the cursor. BEL sounds the bell; BS moves one column
// left (not in column 1); CR goes to column 1; LF goes one row down, scrolling
// on row 25. Every other code is placed as its glyph and the cursor advances,
// wrapping after column 80 and scrolling after (80, 25).
void WriteChar(uint8_t c);

void SetForeground(int colour);  // 0-15: blink cleared; 16-255: colour mod 16, blink set
void SetBackground(int colour);  // colour mod 8; other bits kept
void ClearScreen();              // all blank in TextAttribute; cursor to (1, 1)
void ClearToLineEnd();           // blank from the cursor to column 80; cursor kept
void InsertLine();               // the cursor's row and those below move down; row 25 lost

void Pause(int ms);  // 0 does not wait
bool KeyWaiting();
uint8_t ReadKeyCode();  // waits; an extended key gives 0, then its scan code

void StartTone(int hz);  // 18 Hz or less changes nothing
void StopTone();

int RandomBelow(int n);  // uniform in 0..n-1; 0 for n <= 0
void SeedRandom();       // from the time of day (the host may fix the seed)

[[noreturn]] void EndProgram(int code);  // writes nothing; the screen stays
