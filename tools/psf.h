// Reads Debian's VGA 8 x 16 console fonts (PC screen font, versions 1 and 2,
// gzipped) into the 256 glyphs of code page 437. Used by the font table's
// generator and by the test that the embedded table still matches the files.
#pragma once

#include <cstdint>
#include <string>

namespace psf {

constexpr int kGlyphLines = 16;  // scan lines per glyph

// The folder where console-setup-linux puts its fonts.
constexpr const char* kFontDir = "/usr/share/consolefonts";

// The 16 scan lines of each code's glyph, bit 7 the leftmost dot.
struct Cp437Font {
    uint8_t lines[256][kGlyphLines];
};

// Builds the code page 437 font from the fonts in dir. False, with a
// message, when none of them can be read.
bool LoadCp437Font(const std::string& dir, Cp437Font& out, std::string& error);

}  // namespace psf
