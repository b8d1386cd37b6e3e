// The one UTF-8 decoder: whole characters from a buffer, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

struct Utf8Case {
    const char* what;
    std::string bytes;
    int length;  // 0: refused
    uint32_t character;
};

const Utf8Case kUtf8Cases[] = {
    {"ASCII", "A", 1, 'A'},
    {"NUL is a character", std::string(1, '\0'), 1, 0},
    {"two bytes", "\xc3\xa9", 2, 0xE9},
    {"three bytes", "\xe2\x95\x94", 3, 0x2554},
    {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
    {"only the first character is read", "\xc3\xa9x", 2, 0xE9},
    {"highest value", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
    {"lead F5", "\xf5\x80\x80\x80", 0, 0},
    {"overlong two bytes (C0)", "\xc0\xbc", 0, 0},
    {"overlong three bytes", "\xe0\x80\xbc", 0, 0},
    {"overlong four bytes", "\xf0\x80\x80\xbc", 0, 0},
    {"surrogate", "\xed\xa0\x80", 0, 0},
    {"continuation byte first", "\x80", 0, 0},
    {"cut short by the end", "\xe2\x95", 0, 0},
    {"cut short by ASCII", "\xe2\x95x", 0, 0},
};

TEST(Utf8, DecodesWholeCharactersAndRefusesTheRest) {
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.what);
        uint32_t u = 0;
        const int length = DecodeUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), u);
        EXPECT_EQ(length, c.length);
        if (c.length > 0) {
            EXPECT_EQ(u, c.character);
        }
    }
}

// Fed a byte at a time, the decoder tells a byte that does not continue the
// character (not taken) from a character that is complete but not allowed.
TEST(Utf8, ByteAtATimeLeavesAByteThatDoesNotContinue) {
    Utf8Decoder d;
    ASSERT_TRUE(d.Begin(0xE2));
    EXPECT_FALSE(d.Complete());
    EXPECT_TRUE(d.Continue(0x95));
    EXPECT_FALSE(d.Continue('x')) << "not a continuation byte";
    EXPECT_FALSE(d.Complete());

    ASSERT_TRUE(d.Begin(0xED));
    EXPECT_TRUE(d.Continue(0xA0));
    EXPECT_TRUE(d.Continue(0x80));
    EXPECT_TRUE(d.Complete());
    EXPECT_EQ(d.Character(), kNotUtf8) << "a surrogate is taken whole, then refused";

    EXPECT_FALSE(d.Begin(0xC1));
    EXPECT_TRUE(d.Begin('a'));
    EXPECT_TRUE(d.Complete());
    EXPECT_EQ(d.Character(), uint32_t{'a'});
}

// Every glyph's UTF-8 decodes back to its character.
TEST(Utf8, DecodesWhatTheEncoderWrites) {
    for (int code = 0; code < 256; ++code) {
        const Utf8Glyph& g = Cp437Utf8(static_cast<uint8_t>(code));
        uint32_t u = 0;
        EXPECT_EQ(DecodeUtf8(reinterpret_cast<const uint8_t*>(g.bytes), g.length, u), g.length) << code;
        EXPECT_EQ(u, Cp437ToUnicode(static_cast<uint8_t>(code))) << code;
    }
}

}  // namespace
