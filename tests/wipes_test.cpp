#include <gtest/gtest.h>

#include <cstring>

#include "effects/wipes.h"
#include "platform/console.h"
#include "sim/host_sim.h"
#include "tests/support.h"

using pc::TheMachine;

namespace {

constexpr uint8_t kInForce = 0x1F;  // TextAttribute when a wipe starts: white on blue
constexpr uint8_t kGrey = 0x07;     // the wipes' own attribute

// The known screen, the cursor at (40, 12) and kInForce, with these presses.
void StartScreen(const SimConfig& config = SimConfig{}) {
    StartFreshMachine(config);
    FillKnownScreen();
    MoveCursor(40, 12);
    SetTextAttribute(kInForce);
}

// One press of an ordinary key, this long after the start.
SimConfig KeyAt(int64_t ms, uint8_t code = 'x') {
    SimConfig config;
    config.keyGapMs = ms;
    config.presses.push_back({{code, 0}, 1, 0});
    return config;
}

// A seed whose first draw from RandomBelow(9) is v.
uint32_t SeedPicking(int v) {
    for (uint32_t seed = 1; seed < 10000; ++seed) {
        SimConfig config;
        config.seed = seed;
        SimReset(config);
        SeedRandom();
        if (RandomBelow(9) == v) return seed;
    }
    ADD_FAILURE() << "no seed picks " << v;
    return 0;
}

// What a cell should hold: the known content of a row, or a blank.
struct Expected {
    bool blank;
    uint8_t attribute;  // of the blank
    int fromRow;        // the known row it holds when not blank
};
Expected Known(int row) { return {false, 0, row}; }
Expected Blank(uint8_t attribute) { return {true, attribute, 0}; }

using Picture = Expected (*)(int column, int row);

// Compares the whole screen with a picture; reports the first cell that differs.
::testing::AssertionResult ScreenIs(Picture picture) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const Expected e = picture(column, row);
            const bool ok = e.blank ? CellIsBlank(column, row, e.attribute) : CellIsKnown(column, row, e.fromRow);
            if (!ok) {
                const pc::Cell c = pc::CellAt(column, row);
                return ::testing::AssertionFailure()
                       << "cell (" << column << ", " << row << ") holds " << int(c.character) << " in 0x" << std::hex
                       << int(c.attribute) << std::dec << "; expected "
                       << (e.blank ? "a blank" : "row " + std::to_string(e.fromRow) + " content") << " in 0x"
                       << std::hex << int(e.blank ? e.attribute : kKnownAttribute);
            }
        }
    return ::testing::AssertionSuccess();
}

Expected AllGrey(int, int) { return Blank(kGrey); }
Expected Unchanged(int, int row) { return Known(row); }
Expected TopRowsInForceBlank(int, int row) { return row <= 24 ? Blank(kInForce) : Known(row); }

// ---------------------------------------------------------------------------
// A whole run of each choice of RandomWipe.

struct FullRunCase {
    int v;
    const char* wipe;
    int pauseMs, pauses;
    int keyTests;
    int clearScreens;
    int writeChars;
    const char* firstMoves;  // the first two cursor moves, which tell the wipes apart
    int column, row;
    uint8_t attribute;
    Picture picture;
};

const FullRunCase kFullRuns[] = {
    {0, "WipeScrollOff", 10, 25, 0, 0, 50, "1 25", 1, 25, kGrey, AllGrey},
    {1, "WipeSpreadDown", 10, 46, 46, 1, 0, "1 23,1 22", 1, 1, kGrey, AllGrey},
    {2, "none", 0, 0, 0, 0, 0, "", 40, 12, kInForce, Unchanged},
    {3, "WipeDiagonal", 1, 80, 80 * 24, 1, 80 * 24 * 4, "1 1,2 1", 1, 1, kGrey, AllGrey},
    {4, "WipeLinesInward", 50, 12, 12, 0, 0, "1 1,1 24", 1, 13, kInForce, TopRowsInForceBlank},
    {5, "WipeLinesOutward", 50, 12, 12, 0, 0, "1 12,1 13", 1, 24, kInForce, TopRowsInForceBlank},
    {6, "WipeSweepRight", 1, 80, 80 * 24, 1, 80 * 24 * 3, "1 1,2 1", 1, 1, kGrey, AllGrey},
    {7, "WipeSweepLeft", 1, 80, 80 * 24, 1, 80 * 24 * 3, "80 1,79 1", 1, 1, kGrey, AllGrey},
    {8, "WipeSweepInward", 1, 80, 80 * 24, 1, 80 * 24 * 3, "1 1,80 1", 1, 1, kGrey, AllGrey},
};

std::string FirstMoves(const std::vector<std::string>& ops) {
    std::string moves;
    int found = 0;
    for (const std::string& op : ops) {
        int column, row;
        if (found < 2 && std::sscanf(op.c_str(), "MoveCursor %d %d", &column, &row) == 2)
            moves += (found++ ? "," : "") + std::to_string(column) + " " + std::to_string(row);
    }
    return moves;
}

TEST(RandomWipe, EachChoiceRunsItsWipeToItsEndState) {
    for (const FullRunCase& c : kFullRuns) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.wipe);
        SimConfig config;
        config.seed = SeedPicking(c.v);
        StartScreen(config);
        SeedRandom();
        TraceCapture trace;
        RandomWipe();

        const std::vector<std::string> ops = trace.Ops();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops[0], "RandomBelow 9 = " + std::to_string(c.v));
        EXPECT_TRUE(ScreenIs(c.picture));
        EXPECT_EQ(TheMachine.cursorColumn, c.column);
        EXPECT_EQ(TheMachine.cursorRow, c.row);
        EXPECT_EQ(TextAttribute(), c.attribute);
        EXPECT_EQ(trace.Count("Pause"), c.pauses);
        EXPECT_EQ(trace.Count("Pause " + std::to_string(c.pauseMs)), c.pauses);
        EXPECT_EQ(SimNow(), c.pauseMs * c.pauses);
        EXPECT_EQ(trace.Count("KeyWaiting"), c.keyTests);
        EXPECT_EQ(trace.Count("ReadKeyCode"), 0);
        EXPECT_EQ(trace.Count("ClearScreen"), c.clearScreens);
        EXPECT_EQ(trace.Count("WriteChar"), c.writeChars);
        EXPECT_EQ(FirstMoves(ops), c.firstMoves);
    }
}

// ---------------------------------------------------------------------------
// The column wipes, step by step. Their every key test is followed by a
// clear, so the picture between steps is rebuilt from the trace: the wipe's
// console operations are played again on the known screen and the picture is
// checked at each pause, the end of a step.

using BlankAfter = bool (*)(int column, int row, int step);  // rows 1-24 only

struct ColumnWipeCase {
    const char* name;
    void (*wipe)();
    BlankAfter blankAfter;
};

const ColumnWipeCase kColumnWipes[] = {
    // A slanted edge from the left; column 1 at once.
    {"WipeDiagonal", WipeDiagonal, [](int x, int y, int s) { return x == 1 || x + y <= s; }},
    // The column left of the start column, column 1 at the first two steps.
    {"WipeSweepRight", WipeSweepRight, [](int x, int, int s) { return x <= (s > 1 ? s - 1 : 1); }},
    // Columns 79, 78, ... 1, column 1 again at the last step.
    {"WipeSweepLeft", WipeSweepLeft, [](int x, int, int s) { return x <= 79 && x >= (80 - s > 1 ? 80 - s : 1); }},
    // Alternately from the left (1, 1, 2, ... 39) and the right (79, 78, ... 40).
    {"WipeSweepInward", WipeSweepInward,
     [](int x, int, int s) {
         const int left = (s + 1) / 2, right = s / 2;
         return x <= (left > 1 ? left - 1 : 1) || (right >= 1 && x >= 80 - right && x <= 79);
     }},
};

void Replay(const std::string& op) {
    int a, b;
    if (std::sscanf(op.c_str(), "MoveCursor %d %d", &a, &b) == 2)
        MoveCursor(a, b);
    else if (std::sscanf(op.c_str(), "WriteChar %d", &a) == 1)
        WriteChar(static_cast<uint8_t>(a));
    else if (op == "ClearScreen")
        ClearScreen();
    else if (op == "ClearToLineEnd")
        ClearToLineEnd();
    else if (op == "InsertLine")
        InsertLine();
}

TEST(ColumnWipes, EachStepBlanksItsColumnsAndNothingWrapsOrScrolls) {
    for (const ColumnWipeCase& c : kColumnWipes) {
        SCOPED_TRACE(c.name);
        StartScreen();
        std::vector<std::string> ops;
        {
            TraceCapture trace;
            c.wipe();
            ops = trace.Ops();
        }
        StartScreen();
        SetTextAttribute(kGrey);  // what these wipes set first
        int step = 0;
        for (const std::string& op : ops) {
            if (op.compare(0, 5, "Pause") == 0) {
                ++step;
                for (int row = 1; row <= 25; ++row)
                    for (int column = 1; column <= 80; ++column) {
                        const bool blank = row <= 24 && c.blankAfter(column, row, step);
                        ASSERT_TRUE(blank ? CellIsBlank(column, row, kGrey) : CellIsKnown(column, row, row))
                            << "cell (" << column << ", " << row << ") after step " << step;
                    }
                // Each step's last line feed ends on row 25, never below it.
                ASSERT_EQ(TheMachine.cursorRow, 25) << "after step " << step;
            }
            Replay(op);
        }
        EXPECT_EQ(step, 80);
        EXPECT_EQ(ops.back(), "ClearScreen");
    }
}

// ---------------------------------------------------------------------------
// Keys.

struct WaitingKeyCase {
    const char* name;
    void (*wipe)();
    int pauses;      // before the key test that finds the key
    int writeChars;  // before it
    const char* clear;  // what the wipe does on finding the key, before taking it
    int column, row;
    uint8_t attribute;
    Picture picture;
};

const WaitingKeyCase kWaitingKey[] = {
    {"WipeSpreadDown", WipeSpreadDown, 1, 0, "ClearToLineEnd", 1, 23, kInForce,
     [](int, int row) { return row <= 22 ? Known(row) : row == 23 ? Blank(kInForce) : Known(row - 1); }},
    {"WipeLinesInward", WipeLinesInward, 1, 0, "ClearToLineEnd", 1, 24, kInForce,
     [](int, int row) { return row == 1 || row == 24 ? Blank(kInForce) : Known(row); }},
    {"WipeLinesOutward", WipeLinesOutward, 1, 0, "ClearToLineEnd", 1, 13, kInForce,
     [](int, int row) { return row == 12 || row == 13 ? Blank(kInForce) : Known(row); }},
    {"WipeDiagonal", WipeDiagonal, 0, 4, "ClearScreen", 1, 1, kGrey, AllGrey},
    {"WipeSweepRight", WipeSweepRight, 0, 3, "ClearScreen", 1, 1, kGrey, AllGrey},
    {"WipeSweepLeft", WipeSweepLeft, 0, 3, "ClearScreen", 1, 1, kGrey, AllGrey},
    {"WipeSweepInward", WipeSweepInward, 0, 3, "ClearScreen", 1, 1, kGrey, AllGrey},
};

// A cursor key waits (two codes, 0 and 80): the wipe stops at its first key
// test and takes the 0 alone, leaving 80 for the next reader.
TEST(WipeKeys, AKeyAlreadyWaitingStopsEachWipeAtItsFirstTestAndLosesOneCode) {
    for (const WaitingKeyCase& c : kWaitingKey) {
        SCOPED_TRACE(c.name);
        StartScreen();
        ASSERT_TRUE(pc::PushExtendedKey(80));
        TraceCapture trace;
        c.wipe();

        EXPECT_EQ(trace.Count("Pause"), c.pauses);
        EXPECT_EQ(trace.Count("WriteChar"), c.writeChars);
        EXPECT_EQ(trace.Count("KeyWaiting"), 1);
        const std::vector<std::string> ops = trace.Ops();
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
                  (std::vector<std::string>{"KeyWaiting = 1", c.clear, "ReadKeyCode = 0"}));
        EXPECT_EQ(trace.Count("ReadKeyCode"), 1);
        EXPECT_TRUE(ScreenIs(c.picture));
        EXPECT_EQ(TheMachine.cursorColumn, c.column);
        EXPECT_EQ(TheMachine.cursorRow, c.row);
        EXPECT_EQ(TextAttribute(), c.attribute);
        ASSERT_TRUE(pc::KeyQueued());
        EXPECT_EQ(pc::PopKey(), 80);
        EXPECT_FALSE(pc::KeyQueued());
    }
}

// A key that arrives during the pause of step k is found by that step's key
// test. The line wipes then stop where they are, partly wiped.
struct LineKeyCase {
    void (*wipe)();
    const char* name;
    int step;
    int firstBlank, lastBlank;  // rows 1-24 blanked so far, apart from the middle or the edges
    bool inward;
    int row;  // of the cursor
};

const LineKeyCase kLineKeys[] = {
    {WipeLinesInward, "WipeLinesInward", 1, 1, 1, true, 24},
    {WipeLinesInward, "WipeLinesInward", 5, 1, 5, true, 20},
    {WipeLinesInward, "WipeLinesInward", 12, 1, 12, true, 13},
    {WipeLinesOutward, "WipeLinesOutward", 1, 12, 12, false, 13},
    {WipeLinesOutward, "WipeLinesOutward", 4, 9, 12, false, 16},
    {WipeLinesOutward, "WipeLinesOutward", 12, 1, 12, false, 24},
};

TEST(WipeKeys, AKeyDuringTheLineWipesLeavesThemPartlyDoneAndIsTaken) {
    for (const LineKeyCase& c : kLineKeys) {
        SCOPED_TRACE(testing::Message() << c.name << " step " << c.step);
        StartScreen(KeyAt(50 * c.step - 25));
        TraceCapture trace;
        c.wipe();
        // Rows k and 25 - k are blanked together: rows firstBlank..lastBlank
        // and their mirrors 25 - lastBlank..25 - firstBlank.
        for (int row = 1; row <= 25; ++row) {
            const bool blank = (row >= c.firstBlank && row <= c.lastBlank) ||
                               (row >= 25 - c.lastBlank && row <= 25 - c.firstBlank);
            for (int column = 1; column <= 80; ++column)
                ASSERT_TRUE(blank ? CellIsBlank(column, row, kInForce) : CellIsKnown(column, row, row))
                    << "cell (" << column << ", " << row << ")";
        }
        EXPECT_EQ(TheMachine.cursorColumn, 1);
        EXPECT_EQ(TheMachine.cursorRow, c.row);
        EXPECT_EQ(TextAttribute(), kInForce);
        EXPECT_EQ(trace.Count("Pause"), c.step);
        EXPECT_EQ(trace.Count("ReadKeyCode = 120"), 1);
        EXPECT_FALSE(pc::KeyQueued());
    }
}

// WipeSpreadDown: phase 1 spreads the first twelve lines over the even rows,
// in the attribute in force; phase 2 slides them down, opening grey lines at
// the top, until only the first line is left, in row 25.
TEST(WipeKeys, AKeyDuringWipeSpreadDownLeavesItsPictureOfThatStep) {
    const int steps[] = {23, 24, 35, 46};
    for (int step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        StartScreen(KeyAt(10 * step - 5));
        TraceCapture trace;
        WipeSpreadDown();
        const int slid = step - 23;
        for (int row = 1; row <= 25; ++row) {
            const int spread = row - slid;  // the row it held after phase 1
            for (int column = 1; column <= 80; ++column) {
                const bool ok = spread < 1        ? CellIsBlank(column, row, kGrey)
                                : spread % 2 == 1 ? CellIsBlank(column, row, kInForce)
                                                  : CellIsKnown(column, row, spread / 2);
                ASSERT_TRUE(ok) << "cell (" << column << ", " << row << ")";
            }
        }
        EXPECT_EQ(TheMachine.cursorColumn, 1);
        EXPECT_EQ(TheMachine.cursorRow, 1);
        EXPECT_EQ(TextAttribute(), slid > 0 ? kGrey : kInForce);
        EXPECT_EQ(trace.Count("Pause"), step);
        EXPECT_EQ(trace.Count("ReadKeyCode"), 1);
        EXPECT_EQ(trace.Count("ClearScreen"), 0);
        EXPECT_FALSE(pc::KeyQueued());
    }
}

// A key during a column wipe clears the screen at once and is taken.
TEST(WipeKeys, AKeyDuringAColumnWipeClearsTheScreenAtOnce) {
    for (const ColumnWipeCase& c : kColumnWipes) {
        SCOPED_TRACE(c.name);
        StartScreen(KeyAt(30));  // arrives in the pause that ends step 30
        TraceCapture trace;
        c.wipe();
        EXPECT_TRUE(ScreenIs(AllGrey));
        EXPECT_EQ(TheMachine.cursorColumn, 1);
        EXPECT_EQ(TheMachine.cursorRow, 1);
        EXPECT_EQ(TextAttribute(), kGrey);
        EXPECT_EQ(trace.Count("Pause"), 30);
        EXPECT_EQ(trace.Count("KeyWaiting"), 30 * 24 + 1);  // found at the first write of step 31
        EXPECT_EQ(trace.Count("ReadKeyCode"), 1);
        EXPECT_FALSE(pc::KeyQueued());
    }
}

TEST(WipeKeys, WipeScrollOffTakesNoKey) {
    StartScreen(KeyAt(100, 'b'));
    ASSERT_TRUE(pc::PushKey('a'));
    TraceCapture trace;
    WipeScrollOff();
    EXPECT_TRUE(ScreenIs(AllGrey));
    EXPECT_EQ(SimNow(), 250);
    EXPECT_EQ(trace.Count("KeyWaiting"), 0);
    EXPECT_EQ(trace.Count("ReadKeyCode"), 0);
    EXPECT_EQ(trace.Count("ClearScreen"), 0);
    ASSERT_TRUE(pc::KeyQueued());
    EXPECT_EQ(pc::PopKey(), 'a');
    ASSERT_TRUE(pc::KeyQueued());
    EXPECT_EQ(pc::PopKey(), 'b');
}

TEST(WipeKeys, NoWipeChangesNothingAndLeavesAWaitingKeyWaiting) {
    SimConfig config;
    config.seed = SeedPicking(2);
    StartScreen(config);
    SeedRandom();
    ASSERT_TRUE(pc::PushKey('a'));
    const pc::Machine before = TheMachine;
    TraceCapture trace;
    RandomWipe();
    EXPECT_EQ(trace.Ops(), std::vector<std::string>{"RandomBelow 9 = 2"});
    EXPECT_EQ(std::memcmp(&TheMachine, &before, sizeof before), 0);
    EXPECT_EQ(TextAttribute(), kInForce);
    ASSERT_TRUE(pc::KeyQueued());
    EXPECT_EQ(pc::PopKey(), 'a');
}

}  // namespace
