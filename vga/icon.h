// The program's icon, drawn from the VGA's own font: a "t" and the form's
// underline cursor after it, as a field shows them, on black. The design is
// 16 x 16 dots (two glyphs of 8 x 16); an icon of a size is the design at
// the largest whole scale that fits, centred on black, so every dot stays a
// sharp square.
#pragma once

#include <cstdint>

namespace vga {

constexpr int kIconDesign = 16;  // dots across and down

// The colour (0xRRGGBB) of design dot (x, y).
uint32_t IconDot(int x, int y);

// Draws the icon of size x size pixels into rgba (size * size * 4 bytes of
// R, G, B, A from the top left, every pixel opaque).
void DrawIcon(int size, uint8_t* rgba);

}  // namespace vga
