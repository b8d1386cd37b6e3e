// Animated wipes that clear the text screen, one chosen at random.
#pragma once

#include "platform/text.h"

// The two steps the column wipes write at the cursor, one character after the
// other. At (c, r) with c above 1 both blank (c - 1, r); DiagonalStep then
// leaves the cursor at (c - 1, r + 1), DownStep at (c, r + 1). In column 1
// the BS does nothing, so both blank (1, r).
extern const TextSpan DiagonalStep;  // BS, space, BS, LF
extern const TextSpan DownStep;      // BS, space, LF

// The wipe module's start-up: seeds the random generator.
void WipesStartUp();

void RandomWipe();  // one of eight wipes, or (one time in nine) none

void WipeScrollOff();
void WipeSpreadDown();
void WipeDiagonal();
void WipeLinesInward();
void WipeLinesOutward();
void WipeSweepRight();
void WipeSweepLeft();
void WipeSweepInward();
