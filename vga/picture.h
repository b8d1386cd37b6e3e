// The picture a VGA in 80 x 25 colour text mode puts on its monitor: 720 x 400
// dots, cells of 9 x 16 dots from the embedded 8 x 16 font (the ninth column
// repeats the eighth for the line-graphics codes 0xC0-0xDF), every colour
// through the attribute map and the DAC, so that a screen caught in the
// middle of a fade is as dim as it was. Every host that draws dots (the
// simulation driver's --png, the web page, the window) draws this picture.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace vga {

constexpr int kCellWidth = 9;    // dots across a cell, the ninth included
constexpr int kCellHeight = 16;  // scan lines of a cell
constexpr int kWidth = pc::kColumns * kCellWidth;   // 720
constexpr int kHeight = pc::kRows * kCellHeight;    // 400
constexpr int kDotBytes = 4;                        // R, G, B, A (255)
constexpr int kPictureBytes = kWidth * kHeight * kDotBytes;

// Which phases of the blink the picture shows.
struct Phase {
    bool blinkVisible = true;   // characters with the blink attribute
    bool cursorVisible = true;  // the hardware cursor
};

// The phases at a time in milliseconds on the host's clock (pc::kBlinkPhaseMs,
// pc::kCursorBlinkPhaseMs; both visible from 0).
Phase PhaseAt(int64_t ms);

// The first time after ms at which the picture of the machine turns with the
// blink: the cursor's next turn while the cursor shows, the characters' next
// turn while one with the blink attribute shows; INT64_MAX when nothing on it
// blinks.
int64_t NextPhaseTurn(const pc::Machine& machine, int64_t ms);

// Draws the machine into `dots`, kPictureBytes of rows of R, G, B, A from the
// top left.
void DrawPicture(const pc::Machine& machine, Phase phase, uint8_t* dots);

}  // namespace vga
