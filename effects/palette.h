// Palette capture and fades to and from black.
#pragma once

#include <cstdint>

#include "platform/video.h"

constexpr int kFadedEntries = 64;

// The palette's state as the program starts: nothing captured (all black).
void PaletteReset();
// Entry 0-63 as the capture took it.
const pc::DacColour& CapturedEntry(int entry);

void CapturePalette();
void SetPaletteLevel(uint8_t level);  // 0 black .. 63 the captured colours
void FadeOut(uint8_t pauseMs);        // levels 63 down to 0, a pause after each
void FadeIn(uint8_t pauseMs);         // levels 0 up to 63, a pause after each
