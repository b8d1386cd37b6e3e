// The screen of a tmux pane as the PC would have had it in front of the
// program: what `tmux capture-pane -p -e -N` prints, turned into the 80x25
// cells of the machine and its cursor. Pure functions; nothing here allocates.
#pragma once

#include <cstddef>

#include "platform/pc.h"

struct PaneScreen {
    pc::Cell cells[pc::kRows][pc::kColumns];  // [row - 1][column - 1]
    int cursorColumn;                         // 1..80
    int cursorRow;                            // 1..25
};

// The area of the pane that the program's screen covers: centred in a larger
// pane as the renderer centres it, from the top left of a smaller one (the
// cells the pane lacks are blank, light grey on black). Characters become
// code page 437 ('?' for those it lacks; a wide character fills its two cells
// with '?' and a blank); colours become the nearest of the sixteen text
// colours (backgrounds of the eight without blink), the default ones light
// grey on black; bold brightens the eight basic colours, reverse swaps the
// two, blink sets the blink bit. The cursor (0-based, as #{cursor_x} and
// #{cursor_y} give it) is kept inside the area.
// Returns false for a pane size or cursor that makes no sense.
bool ParsePaneCapture(const char* text, size_t length, int paneColumns, int paneRows, int cursorX, int cursorY,
                      PaneScreen& screen);

// The same from the output of one tmux command sequence: a first line
// "cursor_x cursor_y pane_width pane_height", then the capture.
bool ParsePaneReport(const char* text, size_t length, PaneScreen& screen);
