// The controlling terminal and its modes: opened at start for reading and
// writing (both non-blocking), put into raw mode while the program runs, its
// own modes put back on the way out; its size; and the host's clock.
#pragma once

#include <cstdint>

// Opens /dev/tty and keeps its modes as they are; without a terminal it says
// so on standard error and ends the program with status 1. In a door session
// the connection stands for the tty (terminal/door.h): it has no modes, and
// its size is what the peer told.
void OpenTty();
// No tty open, no modes kept, the clock not started (at the host's start).
void TtyReset();
int TtyIn();   // for reading
int TtyOut();  // for writing

// Our modes on the tty: bytes as they come, no echo, no translation; Ctrl-C
// and Ctrl-Z keep their signals.
void SetRawModes();
// The tty's own modes again, once what was written has gone out (drained),
// or at once, and the input the program has not read thrown away. Safe in a
// signal handler when not drained.
void RestoreModes(bool drained);

// The terminal's size, 80 x 25 when it does not tell.
void TtySize(int& columns, int& rows);

// The monotonic clock, in nanoseconds since the host started it.
void StartClock();
int64_t Nanoseconds();
