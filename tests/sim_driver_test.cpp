// The simulation driver's interface, as scripts outside the code base use it.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "sim/host_sim.h"
#include "tests/sim_process.h"

// The KeyScript tests call ParseKeyScript directly and check the key presses it yields; the
// SimDriver tests run the whole driver through RunSim and judge its exit status, error text, trace
// and final screen. Time in those runs is virtual, so waits have exact lengths that can be
// compared for equality. A status of 0 is a normal end, 2 an argument the driver can't use, and
// 124 a program still waiting after its keys ran out.
TEST(KeyScript, Syntax) {
    struct Case {
        const char* script;
        // A key without a character of its own gives two codes, 0 and then its scan code, as a
        // PC's keyboard read does.
        std::vector<std::vector<int>> codes;  // each press's codes
    };
    // "<lt>" is how a script types '<', while a bare '>' stands for itself. Characters beyond
    // ASCII arrive as UTF-8 and become a single code page 437 byte.
    const Case cases[] = {
        {"ab", {{'a'}, {'b'}}},
        {"<enter><esc><bs><tab>", {{13}, {27}, {8}, {9}}},
        {"<up><down><left><right>", {{0, 72}, {0, 80}, {0, 75}, {0, 77}}},
        {"<home><end><pgup><pgdn><ins><del>", {{0, 71}, {0, 79}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}},
        {"<f1><f10><f11><f12>", {{0, 59}, {0, 68}, {0, 133}, {0, 134}}},
        {"<lt>x>", {{'<'}, {'x'}, {'>'}}},
        {"<code:0><code:255>", {{0}, {255}}},
        {"\xC3\xA9\xE2\x96\x91\xC3\x9F\xCE\xB2", {{0x82}, {0xB0}, {0xE1}, {0xE1}}},  // é ░ ß and β alike
        {"", {}},
    };
    for (const Case& k : cases) {
        std::vector<SimKeyPress> presses;
        std::string error;
        ASSERT_TRUE(ParseKeyScript(k.script, presses, error)) << k.script << ": " << error;
        ASSERT_EQ(presses.size(), k.codes.size()) << k.script;
        for (size_t i = 0; i < presses.size(); ++i) {
            // Must stop the test on a mismatch, because the inner loop uses this count to index
            // the expected codes.
            ASSERT_EQ(presses[i].count, int(k.codes[i].size())) << k.script << " press " << i;
            for (int j = 0; j < presses[i].count; ++j) EXPECT_EQ(presses[i].codes[j], k.codes[i][j]) << k.script;
        }
    }
}

TEST(KeyScript, WaitsAddUpBeforeTheNextPress) {
    std::vector<SimKeyPress> presses;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("a<wait:500><wait:25>b", presses, error));
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].waitBefore, 0);
    // 500 + 25: both waits are held over to the press that follows them.
    EXPECT_EQ(presses[1].waitBefore, 525);
}

TEST(KeyScript, Refused) {
    // Besides unknown names and bad numbers: 256 doesn't fit a byte, the euro sign is valid UTF-8
    // but not in code page 437, \xC3 is a sequence cut short, and \xFF can't occur in UTF-8.
    for (const char* bad : {"<", "<foo>", "<code:256>", "<code:>", "<wait:x>", "\xE2\x82\xAC", "\xC3", "\xFF"}) {
        std::vector<SimKeyPress> presses;
        std::string error;
        EXPECT_FALSE(ParseKeyScript(bad, presses, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimDriver, ArgumentsItCannotUseExitWithTwo) {
    // A screen and an ANSI file are refused together, and "/" is a path that exists but is a
    // directory.
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                          {"--seed"},
                                          {"--key-gap", "-1"},
                                          {"--screen", "x"},
                                          {"--screen", "1", "--ansi", "f"},
                                          {"--keys", "<nokey>"},
                                          {"--initial", "/nonexistent/file"},
                                          {"--ansi", "/nonexistent/file"},
                                          {"--ansi", "/"}}) {
        const SimResult r = RunSim({args});
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.back();
        EXPECT_NE(r.err.find("tovaskel-apply-sim:"), std::string::npos);
    }
}

TEST(SimDriver, KeysRunOutAndTheProgramWaits) {
    // A key the title menu does not act on: the 60 seconds count from the
    // moment it was taken, not from the start.
    const SimResult keyed = RunSim({{"--keys", "x"}, "", true});
    EXPECT_EQ(keyed.status, 124);
    long takenAt = -1;
    for (const std::string& line : keyed.TraceLines())
        if (line.find(" ReadKeyCode = 120") != std::string::npos) takenAt = std::stol(line);
    // Also fails if no such line was found. A key taken well after 0 is what lets the next check
    // tell the two starting points apart.
    ASSERT_GE(takenAt, 2000);
    EXPECT_EQ(keyed.screen.virtualMs, takenAt + 60000);

    const SimResult r = RunSim({{"--key-gap", "100"}});
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.screen.exitCode, 124);
    EXPECT_EQ(r.screen.virtualMs, 60000);
    EXPECT_TRUE(r.screen.cursorStart & pc::kCursorOffBit) << "the cursor is hidden while the menu waits";
    EXPECT_EQ(r.screen.cursorStart & ~pc::kCursorOffBit, 6);
    EXPECT_EQ(r.screen.cursorEnd, 7);
}

TEST(SimDriver, InitialScreenComesThroughWhereNothingDraws) {
    uint8_t chars[25][80], attrs[25][80];
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // Runs through all 256 codes again and again, so a cell that is shifted or translated
            // shows up.
            chars[r][c] = static_cast<uint8_t>((r * 80 + c) % 256);
            attrs[r][c] = static_cast<uint8_t>((r * 7 + c * 13) % 256);
        }
    // Bell, backspace, line feed and carriage return, put in the last four cells of the bottom
    // row. They must come through as plain cell codes, not act as controls that move the cursor or
    // scroll.
    const uint8_t special[][2] = {{7, 0x00}, {8, 0x8F}, {10, 0x00}, {13, 0x8F}};
    for (int i = 0; i < 4; ++i) {
        chars[24][76 + i] = special[i][0];
        attrs[24][76 + i] = special[i][1];
    }
    const std::string dir = MakeTempDir();
    const SimResult r = RunSim({{"--screen", "0", "--initial", WriteInitialScreen(dir, chars, attrs, 17, 21)}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(r.screen.Char(col, row), chars[row - 1][col - 1]) << col << "," << row;
            ASSERT_EQ(r.screen.Attr(col, row), attrs[row - 1][col - 1]) << col << "," << row;
        }
    EXPECT_EQ(r.screen.cursorColumn, 17);
    EXPECT_EQ(r.screen.cursorRow, 21);
    // Row 21, column 17 is attrs[20][16]: (140 + 208) % 256 = 92. The mask drops the blink bit.
    EXPECT_EQ(r.screen.textAttribute, attrs[20][16] & 0x7F) << "start-up takes the colour under the cursor";
}

TEST(SimDriver, TraceLinesCarryTheVirtualTime) {
    const SimResult r = RunSim({{"--screen", "0", "--seed", "7"}, "", true});
    ASSERT_EQ(r.status, 0);
    const std::vector<std::string> lines = r.TraceLines();
    ASSERT_FALSE(lines.empty());
    // Screen 0 uses up no virtual time, so the first and the last line are both stamped 0.
    EXPECT_EQ(lines.front(), "0 SeedRandom");
    EXPECT_EQ(lines.back(), "0 EndProgram 0");
}
