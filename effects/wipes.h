// Animated wipes that clear the text screen, one chosen at random.
#pragma once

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
