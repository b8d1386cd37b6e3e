/*
 * Translates between code page 437 codes, Unicode values and UTF-8. Two glyph tables serve both
 * directions: a code indexes them, while a Unicode value is searched for in them and then among
 * the aliases. The UTF-8 form of all 256 codes is built on the first request and looked up
 * afterwards. Decoding takes a lead byte, then continuation bytes until none are left, and judges
 * the value only at the end; the buffer decoder drives the same steps.
 */
#include "platform/cp437.h"

namespace {

// Module state
constexpr uint16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

// Indexed by code minus 0x80. Entries are 16 bits wide, so a glyph needs at most three UTF-8
// bytes, which the name buffers in files.cpp count on.
constexpr uint16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Other Unicode characters that stand for the same glyph.
struct Alias {
    uint16_t unicode;
    uint8_t code;
};
// One way only: 0x03B2 gives code 0xE1, but 0xE1 gives back 0x00DF.
constexpr Alias kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x2208, 0xEE},  // element of
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x00F8, 0xED},  // o with stroke, drawn alike
    {0x2300, 0xED},  // diameter sign
    {0x00A6, 0x7C},  // broken bar: the VGA draws "|" broken
    {0x2027, 0xFA},  // hyphenation point
    {0x22C5, 0xFA},  // dot operator
    {0x2218, 0xF8},  // ring operator
    {0x2713, 0xFB},  // check mark
    {0x25FC, 0xFE},  // black medium square
    {0x25AA, 0xFE},  // black small square
};

Utf8Glyph Utf8Table[256];
bool Utf8TableBuilt;

void BuildUtf8Table() {
    for (int c = 0; c < 256; ++c) {
        Utf8Glyph& g = Utf8Table[c];
        g.length = static_cast<uint8_t>(EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(c)), g.bytes));
    }
    Utf8TableBuilt = true;
}

}  // namespace

uint32_t Cp437ToUnicode(uint8_t c) {
    if (c < 0x20) return kLowGlyphs[c];
    if (c == 0x7F) return 0x2302;
    if (c < 0x80) return c;
    return kHighGlyphs[c - 0x80];
}

int UnicodeToCp437(uint32_t u) {
    // 0x7F is left out because that code shows 0x2302; the character U+007F matches nothing below
    // and ends as -1.
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    if (u < 0x20) return -1;
    if (u == 0x2302) return 0x7F;
    // Starts at 1 because entry 0 is the blank, and a space has already returned as 0x20.
    for (int i = 1; i < 32; ++i)
        if (kLowGlyphs[i] == u) return i;
    for (int i = 0; i < 128; ++i)
        if (kHighGlyphs[i] == u) return 0x80 + i;
    for (const Alias& a : kAliases)
        if (a.unicode == u) return a.code;
    return -1;
}

int EncodeUtf8(uint32_t u, char* out) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        // For example 0x2588 splits into 0x2, 0x16 and 0x08, giving E2 96 88.
        out[0] = static_cast<char>(0xE0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

bool Utf8Decoder::Begin(uint8_t lead) {
    if (lead < 0x80) {
        value = lead;
        left = 0;
        least = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        value = lead & 0x1F;
        left = 1;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0F;
        left = 2;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        value = lead & 0x07;
        left = 3;
        least = 0x10000;
    } else {
        return false;
    }
    return true;
}

// Call only while Complete() is false: left is not checked here and would go below zero. A refused
// byte changes nothing.
bool Utf8Decoder::Continue(uint8_t b) {
    if (b < 0x80 || b > 0xBF) return false;
    value = (value << 6) | (b & 0x3F);
    --left;
    return true;
}

uint32_t Utf8Decoder::Character() const {
    // The bounds on the lead byte alone let some bad forms through: E0 80 80 gives 0, below its
    // least of 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kNotUtf8;
    return value;
}

int DecodeUtf8(const uint8_t* bytes, size_t count, uint32_t& u) {
    Utf8Decoder d;
    if (!d.Begin(bytes[0])) return 0;
    size_t length = 1;
    while (!d.Complete()) {
        // The length test comes first so that no byte past count is read; a character cut off by
        // the end also gives 0.
        if (length == count || !d.Continue(bytes[length])) return 0;
        ++length;
    }
    // u is kNotUtf8 after a complete but invalid character, and untouched by the earlier failures.
    u = d.Character();
    return u == kNotUtf8 ? 0 : static_cast<int>(length);
}

const Utf8Glyph& Cp437Utf8(uint8_t c) {
    if (!Utf8TableBuilt) BuildUtf8Table();
    return Utf8Table[c];
}
