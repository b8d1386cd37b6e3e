// The VGA's 8 x 16 text font for the 256 codes of code page 437, embedded in
// the program (made by tools/vgafont; see vga/FONT-NOTICE).
#pragma once

#include <cstdint>

namespace vga {

constexpr int kGlyphLines = 16;  // scan lines of a glyph, bit 7 the leftmost dot

extern const uint8_t kFont[256][kGlyphLines];

}  // namespace vga
