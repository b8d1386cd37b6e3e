#include <gtest/gtest.h>

#include <fstream>

#include "app/run.h"
#include "platform/video.h"
#include "tests/platform_fixture.h"
#include "tests/sim_process.h"

using Cursor = OnFreshMachine;

TEST_F(Cursor, HideAndShowChangeOnlyTheOffBit) {
    struct Case {
        uint8_t start, end;
    };
    for (const Case k : {Case{0x06, 0x07}, Case{0x26, 0x07}, Case{0x00, 0x0F}, Case{0xC5, 0x99}}) {
        SetCursorShape(k.start, k.end);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | 0x20);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | 0x20) << "twice changes nothing";
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~0x20);
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~0x20);
        EXPECT_EQ(GetCursorShape().end, k.end);
    }
}

namespace {

// The operation names of a trace, each with its arguments and result.
std::vector<std::string> Ops(const SimResult& r) {
    std::vector<std::string> ops;
    for (const std::string& line : r.TraceLines()) ops.push_back(line.substr(line.find(' ') + 1));
    return ops;
}

size_t Find(const std::vector<std::string>& ops, const std::string& op, size_t from = 0) {
    for (size_t i = from; i < ops.size(); ++i)
        if (ops[i].rfind(op, 0) == 0) return i;
    return ops.size();
}

}  // namespace

TEST(RunSequence, StartUpAndCapturesComeBeforeAnythingChanges) {
    const SimResult r = RunSim({{"--keys", "<down><enter>"}, "", true});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> ops = Ops(r);
    ASSERT_GE(ops.size(), 3u + 64u + 4000u);
    EXPECT_EQ(ops[0], "SeedRandom");
    EXPECT_EQ(ops[1], "GetCursorShape = 6 7");
    EXPECT_EQ(ops[2], "SetCursorShape 38 7");
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ops[3 + i].rfind("ReadDacEntry " + std::to_string(i) + " =", 0), 0u);
    // The screen is read column by column: (1, 1), (1, 2) ... (80, 25).
    EXPECT_EQ(ops[67], "CursorColumn = 1");
    EXPECT_EQ(ops[68], "CursorRow = 1");
    EXPECT_EQ(ops[69], "MoveCursor 1 1");
    EXPECT_EQ(ops[70].rfind("ReadCellAtCursor", 0), 0u);
    EXPECT_EQ(ops[71], "MoveCursor 1 2");
    EXPECT_EQ(ops[69 + 2 * 1999], "MoveCursor 80 25");
    EXPECT_EQ(ops[69 + 2 * 2000].rfind("RandomBelow 9 = ", 0), 0u) << "then the wipe";
    // Nothing before the wipe writes to the screen or the palette.
    for (size_t i = 0; i < 69 + 2 * 2000; ++i) {
        EXPECT_NE(ops[i].rfind("Write", 0), 0u) << ops[i];
        EXPECT_NE(ops[i].rfind("Clear", 0), 0u) << ops[i];
    }
    // The title screen is drawn while the palette is black, then faded in.
    const size_t black = Find(ops, "WriteDacEntry 63 0 0 0");
    const size_t clear = Find(ops, "ClearScreen", black);
    const size_t fadeIn = Find(ops, "WriteDacEntry 0 0 0 0", clear);
    EXPECT_LT(black, clear);
    EXPECT_LT(clear, fadeIn);
    EXPECT_LT(fadeIn, ops.size());
}

TEST(RunSequence, BackToTheSystemPutsBackTheCursorFoundAtStart) {
    const std::string dir = MakeTempDir();
    uint8_t chars[25][80], attrs[25][80];
    for (auto& row : chars)
        for (uint8_t& c : row) c = ' ';
    for (auto& row : attrs)
        for (uint8_t& a : row) a = 7;
    for (int start : {0x06, 0x26, 0x00}) {
        std::string initial = WriteInitialScreen(dir, chars, attrs, 5, 20);
        std::string json = ReadWholeFile(initial);
        json.insert(json.rfind('}', json.size() - 2), ", \"start\": " + std::to_string(start) + ", \"end\": 7");
        std::ofstream(initial) << json;
        const SimResult r = RunSim({{"--keys", "<down><enter>", "--initial", initial}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.screen.cursorStart, start);
        EXPECT_EQ(r.screen.cursorEnd, 7);
        EXPECT_EQ(r.screen.cursorColumn, 5);
        EXPECT_EQ(r.screen.cursorRow, 20);
    }
}

TEST(RunSequence, TheFormShowsTheCursorEvenIfItWasOffAtStart) {
    const std::string dir = MakeTempDir();
    uint8_t chars[25][80] = {}, attrs[25][80] = {};
    std::string initial = WriteInitialScreen(dir, chars, attrs, 1, 1);
    std::string json = ReadWholeFile(initial);
    json.insert(json.rfind('}', json.size() - 2), ", \"start\": 38, \"end\": 7");
    std::ofstream(initial) << json;
    const SimResult r = RunSim({{"--keys", "<enter><esc>", "--initial", initial}, dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.screen.cursorStart, 6) << "on, with its scan lines as read";
    EXPECT_EQ(r.screen.cursorEnd, 7);
    const SimResult closing = RunSim({{"--screen", "3"}});
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(r.screen.RowText(row), closing.screen.RowText(row)) << "the closing screen stays in view";
}
