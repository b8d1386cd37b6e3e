// What the terminal host makes of TERM, COLORTERM, the locale and the
// terminfo entry.
#include <gtest/gtest.h>

#include <vector>

#include "vt/detect.h"

namespace {

// A compiled terminfo entry with the "bce" flag and the "colors" number, in
// the legacy (16-bit) or the extended (32-bit) number format.
std::vector<unsigned char> Entry(bool bce, int colors, bool extended) {
    std::vector<unsigned char> b;
    // Terminfo stores its numbers low byte first, whatever the host's own order.
    auto put16 = [&](int v) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    };
    const char names[] = "t|test";
    // The magic number, in octal as terminfo gives it, tells the reader how wide the numbers are.
    put16(extended ? 01036 : 0432);
    put16(sizeof names);  // with its NUL
    put16(29);            // booleans, up to bce
    put16(14);            // numbers, up to colors
    // No strings and no string table; the six header words are still all needed.
    put16(0);
    put16(0);
    b.insert(b.end(), names, names + sizeof names);
    for (int i = 0; i < 29; ++i) b.push_back(i == 28 && bce ? 1 : 0);
    // Numbers must start at an even offset. Here 12 header bytes + 7 of names + 29 booleans make
    // 48, so no padding goes in, but another name length could need it.
    if (b.size() % 2) b.push_back(0);
    for (int i = 0; i < 14; ++i) {
        // -1 marks a number the terminal does not have.
        const int v = i == 13 ? colors : -1;
        put16(v);
        // The high half follows the low one: 1 << 24 is written as 0 and then 0x0100, and -1 as
        // 0xFFFF twice.
        if (extended) put16(v < 0 ? -1 : v >> 16);
    }
    return b;
}

TEST(Terminfo, ReadsColoursAndBackgroundErase) {
    const auto legacy = Entry(true, 256, false);
    const TerminfoFacts a = ParseTerminfo(legacy.data(), legacy.size());
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.colors, 256);
    EXPECT_TRUE(a.bce);
    // 1 << 24 does not fit the legacy format's 16 bits.
    const auto direct = Entry(false, 1 << 24, true);
    const TerminfoFacts b = ParseTerminfo(direct.data(), direct.size());
    EXPECT_EQ(b.colors, 1 << 24);
    EXPECT_FALSE(b.bce);
    // Longer than the 12-byte header, so it is not refused for being short; its magic number reads
    // 0x0201.
    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_FALSE(ParseTerminfo(junk, sizeof junk).found);
    // 20 bytes reach just the first boolean, while bce is at offset 12 + 7 + 28 = 47.
    EXPECT_FALSE(ParseTerminfo(legacy.data(), 20).bce) << "a cut entry is read as far as it goes";
}

// The first four fields go into DetectTerminal, the last three are expected back.
struct DetectCase {
    const char* term;
    const char* colorterm;
    bool utf8;
    TerminfoFacts terminfo;
    ColourDepth colours;
    CursorControl cursor;
    bool c1Glyphs;
};

TEST(DetectTerminal, FromEnvironmentAndTerminfo) {
    const TerminfoFacts none{};
    const TerminfoFacts eight{true, 8, true};
    const TerminfoFacts many{true, 256, true};
    const TerminfoFacts direct{true, 1 << 24, true};
    // The two xterm-256color rows differ only in COLORTERM, which lifts 256 colours to direct
    // colour. Rows with `none` are settled without a terminfo entry.
    const DetectCase cases[] = {
        {"xterm-256color", "truecolor", true, many, ColourDepth::Direct, CursorControl::Decscusr, false},  // VTE
        {"xterm-kitty", nullptr, true, none, ColourDepth::Direct, CursorControl::Decscusr, false},
        {"xterm-direct", nullptr, true, direct, ColourDepth::Direct, CursorControl::Decscusr, false},
        {"xterm-256color", nullptr, true, many, ColourDepth::Xterm256, CursorControl::Decscusr, false},  // ssh
        {"tmux-256color", nullptr, true, none, ColourDepth::Xterm256, CursorControl::Decscusr, false},
        {"screen", nullptr, true, eight, ColourDepth::Ansi16, CursorControl::Decscusr, false},
        {"linux", nullptr, false, eight, ColourDepth::Ansi16, CursorControl::LinuxConsole, false},
        {"syncterm", nullptr, false, none, ColourDepth::Ansi16, CursorControl::None, true},
        {"something-new", nullptr, true, none, ColourDepth::Xterm256, CursorControl::Decscusr, false},
    };
    for (const DetectCase& c : cases) {
        TerminalEnvironment env;
        env.term = c.term;
        env.colorterm = c.colorterm;
        env.utf8Locale = c.utf8;
        const RenderTerminal t = DetectTerminal(env, c.terminfo);
        EXPECT_EQ(t.colours, c.colours) << c.term;
        EXPECT_EQ(t.cursor, c.cursor) << c.term;
        EXPECT_EQ(t.utf8, c.utf8) << c.term;
        EXPECT_EQ(t.c1Glyphs, c.c1Glyphs) << c.term;
    }
    TerminalEnvironment env;
    env.term = "screen";
    // The table does not compare backgroundErase; here an entry without bce must turn it off.
    EXPECT_FALSE(DetectTerminal(env, TerminfoFacts{true, 8, false}).backgroundErase);
}

}  // namespace
