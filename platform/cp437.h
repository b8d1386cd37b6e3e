// Code page 437 and Unicode: the glyph each code shows as, and back.
#pragma once

#include <cstddef>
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

// Reads UTF-8 one byte at a time, for bytes that arrive apart. A character is
// the shortest form of a value up to U+10FFFF that is not a surrogate.
struct Utf8Decoder {
    // Takes the first byte of a character: false when none starts with it (a
    // continuation byte, 0xC0, 0xC1, 0xF5-0xFF). A byte below 0x80 is a whole
    // character.
    bool Begin(uint8_t lead);
    // Takes the next byte: false when it is not a continuation byte; the
    // character is then cut short and the byte is not taken.
    bool Continue(uint8_t b);
    bool Complete() const { return left == 0; }
    // The character once complete; kNotUtf8 for a longer form than needed, a
    // surrogate or a value beyond U+10FFFF.
    uint32_t Character() const;

    uint32_t value = 0;
    int left = 0;       // continuation bytes still to come
    uint32_t least = 0;  // the smallest value the first byte allows
};
constexpr uint32_t kNotUtf8 = 0xFFFFFFFFu;

// Decodes the character at the start of bytes (count > 0) into u and returns
// its length in bytes (1 to 4); 0 when the bytes there are not UTF-8.
int DecodeUtf8(const uint8_t* bytes, size_t count, uint32_t& u);

// The UTF-8 bytes of code c's glyph (1 to 3 bytes), from a table built once.
struct Utf8Glyph {
    char bytes[4];
    uint8_t length;
};
const Utf8Glyph& Cp437Utf8(uint8_t c);
