// The wipes. Each draws through the console alone, paced by Pause, and all
// but WipeScrollOff stop at a key and take one code of it. The column wipes
// never write in column 80 and end each column's run on row 25, so nothing
// they write wraps a line or scrolls the screen.
#include "effects/wipes.h"

#include "platform/console.h"
#include "platform/machine.h"

const TextSpan DiagonalStep = "\x08 \x08\x0A";
const TextSpan DownStep = "\x08 \x0A";

namespace {

constexpr uint8_t kWipeAttribute = 0x07;  // light grey on black: black blanks
constexpr int kWipeChoices = 9;           // eight wipes and "none"

constexpr int kScrollOffPauseMs = 10;
constexpr int kSpreadDownPauseMs = 10;
constexpr int kSpreadDownFirstRow = 23;  // phase 1 opens lines from here upwards
constexpr int kSpreadDownSlides = 23;    // phase 2's steps
constexpr int kLinesPauseMs = 50;
constexpr int kLinePairs = 12;  // rows 1-24 in pairs; row 25 is left alone
constexpr int kColumnPauseMs = 1;
constexpr int kColumnSteps = 24;  // one step a row, rows 1-24
constexpr int kSweepInwardPasses = pc::kColumns / 2;

void WriteSequence(TextSpan s) {
    for (int i = 0; i < s.length; ++i) WriteChar(s[i]);
}

// A key stops the line wipes. The line just blanked is blanked once more in
// the same attribute, so the screen stays as the wipe left it, and one code
// of the key is taken.
bool StoppedClearingLine() {
    if (!KeyWaiting()) return false;
    ClearToLineEnd();
    ReadKeyCode();
    return true;
}

// A key stops the column wipes: the screen is cleared at once and one code of
// the key is taken.
bool StoppedClearingScreen() {
    if (!KeyWaiting()) return false;
    ClearScreen();
    ReadKeyCode();
    return true;
}

// One step of a column wipe: the step written down rows 1-24 from the top of
// the column, a key test after each write, then the step's pause. True when
// a key stopped it.
bool ColumnStep(int column, TextSpan step) {
    MoveCursor(column, 1);
    for (int i = 0; i < kColumnSteps; ++i) {
        WriteSequence(step);
        if (StoppedClearingScreen()) return true;
    }
    Pause(kColumnPauseMs);
    return false;
}

// Clears row k and row 25 - k. True when a key stopped the wipe.
bool LinePairStep(int k) {
    MoveCursor(1, k);
    ClearToLineEnd();
    MoveCursor(1, pc::kRows - k);
    ClearToLineEnd();
    Pause(kLinesPauseMs);
    return StoppedClearingLine();
}

}  // namespace

void WipesStartUp() { SeedRandom(); }

void RandomWipe() {
    switch (RandomBelow(kWipeChoices)) {
        case 0: WipeScrollOff(); break;
        case 1: WipeSpreadDown(); break;
        case 2: break;  // no wipe: the screen stays as it is
        case 3: WipeDiagonal(); break;
        case 4: WipeLinesInward(); break;
        case 5: WipeLinesOutward(); break;
        case 6: WipeSweepRight(); break;
        case 7: WipeSweepLeft(); break;
        case 8: WipeSweepInward(); break;
        default: break;
    }
}

void WipeScrollOff() {
    // Line feeds on the bottom row scroll the screen up and out of view, blank
    // lines coming in below. No key is tested: a key waits for the next reader.
    SetTextAttribute(kWipeAttribute);
    MoveCursor(1, pc::kRows);
    for (int i = 0; i < pc::kRows; ++i) {
        WriteChar('\r');
        WriteChar('\n');
        Pause(kScrollOffPauseMs);
    }
}

void WipeSpreadDown() {
    // Phase 1 opens a blank line, in the attribute in force, above each of
    // rows 23 .. 1, pushing the lower lines off the bottom: the first twelve
    // lines end up spread over the even rows.
    for (int row = kSpreadDownFirstRow; row >= 1; --row) {
        MoveCursor(1, row);
        InsertLine();
        Pause(kSpreadDownPauseMs);
        if (StoppedClearingLine()) return;
    }
    // Phase 2 slides everything down off the bottom edge, a line a step.
    for (int i = 0; i < kSpreadDownSlides; ++i) {
        SetTextAttribute(kWipeAttribute);
        MoveCursor(1, 1);
        InsertLine();
        Pause(kSpreadDownPauseMs);
        if (StoppedClearingLine()) return;
    }
    ClearScreen();
}

void WipeDiagonal() {
    // A slanted edge, its upper end furthest right, sweeps from left to right.
    SetTextAttribute(kWipeAttribute);
    for (int column = 1; column <= pc::kColumns; ++column)
        if (ColumnStep(column, DiagonalStep)) return;
    ClearScreen();
}

void WipeLinesInward() {
    for (int k = 1; k <= kLinePairs; ++k)
        if (LinePairStep(k)) return;
}

void WipeLinesOutward() {
    for (int k = kLinePairs; k >= 1; --k)
        if (LinePairStep(k)) return;
}

void WipeSweepRight() {
    SetTextAttribute(kWipeAttribute);
    for (int column = 1; column <= pc::kColumns; ++column)
        if (ColumnStep(column, DownStep)) return;
    ClearScreen();
}

void WipeSweepLeft() {
    SetTextAttribute(kWipeAttribute);
    for (int column = pc::kColumns; column >= 1; --column)
        if (ColumnStep(column, DownStep)) return;
    ClearScreen();
}

void WipeSweepInward() {
    // Two blank areas grow from both edges and meet in the middle.
    SetTextAttribute(kWipeAttribute);
    for (int i = 1; i <= kSweepInwardPasses; ++i) {
        if (ColumnStep(i, DownStep)) return;
        if (ColumnStep(pc::kColumns + 1 - i, DownStep)) return;
    }
    ClearScreen();
}
