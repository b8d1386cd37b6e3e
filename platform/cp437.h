// Code page 437 and Unicode: the glyph each code shows as, and back.
#pragma once

#include <cstdint>

// The Unicode character that shows code c's glyph: 0x01-0x1F and 0x7F as the
// IBM graphics glyphs, 0x80-0xFF from the standard table, 0x00 as a blank.
uint32_t Cp437ToUnicode(uint8_t c);

// The code whose glyph is the Unicode character u, through every alias the
// table knows; -1 when code page 437 has no such glyph. Control characters
// below 0x20 are not glyphs here and give -1.
int UnicodeToCp437(uint32_t u);

// Writes u as UTF-8 into out (room for 4 bytes); returns the byte count.
int EncodeUtf8(uint32_t u, char* out);

// The UTF-8 bytes of code c's glyph (1 to 3 bytes), from a table built once.
struct Utf8Glyph {
    char bytes[4];
    uint8_t length;
};
const Utf8Glyph& Cp437Utf8(uint8_t c);
