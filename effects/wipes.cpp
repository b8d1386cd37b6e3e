// Not built yet: the effects' own issue replaces these no-ops.
#include "effects/wipes.h"

#include "platform/console.h"

void WipesStartUp() { SeedRandom(); }
void RandomWipe() {}
void WipeScrollOff() {}
void WipeSpreadDown() {}
void WipeDiagonal() {}
void WipeLinesInward() {}
void WipeLinesOutward() {}
void WipeSweepRight() {}
void WipeSweepLeft() {}
void WipeSweepInward() {}
