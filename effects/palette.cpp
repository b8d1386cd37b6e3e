// Not built yet: the effects' own issue replaces these no-ops.
#include "effects/palette.h"

DacEntry CapturedPalette[kFadedEntries];

void CapturePalette() {}
void SetPaletteLevel(uint8_t) {}
void FadeOut(uint8_t) {}
void FadeIn(uint8_t) {}
