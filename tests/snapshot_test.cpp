#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/run.h"
#include "effects/palette.h"
#include "effects/snapshot.h"
#include "effects/wipes.h"
#include "platform/machine_state.h"
#include "platform/console.h"
#include "screens/screens.h"
#include "sim/host_sim.h"
#include "tests/support.h"
#include "tests/sim_process.h"

using pc::TheMachine;

namespace {

// Cells that the console's own character write would act on (bell,
// backspace, line feed, carriage return), attributes 0x00 (black on black)
// and 0x8F (blinking white), in row 1, in the middle, in row 25 and in the
// bottom-right cell.
struct SpecialCell {
    int column, row;
    uint8_t character, attribute;
};
constexpr SpecialCell kSpecialCells[] = {
    {1, 1, 13, 0x00},  {2, 1, 7, 0x8F},   {10, 12, 7, 0x8F}, {11, 12, 8, 0x00},
    {3, 25, 7, 0x00},  {4, 25, 8, 0x8F},  {5, 25, 10, 0x00}, {6, 25, 13, 0x8F},
    {79, 25, 10, 0x8F}, {80, 25, 10, 0x8F},
};

void FillUserScreen() {
    FillKnownScreen();
    for (const SpecialCell& s : kSpecialCells) pc::CellToChange(s.column, s.row) = {s.character, s.attribute};
}

bool SameCells(const pc::Machine& a, const pc::Machine& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartFreshMachine();
        FillUserScreen();
    }
};

struct CursorCase {
    int column, row;
};

TEST_F(SnapshotTest, RestoreBringsBackEveryCellInPlaceAndTheCursor) {
    const CursorCase cases[] = {{17, 9}, {80, 25}, {1, 1}, {1, 25}};
    for (const CursorCase& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << "cursor at " << c.column << ", " << c.row);
        MoveCursor(c.column, c.row);
        SetTextAttribute(0x1E);
        const pc::Machine user = TheMachine;

        std::vector<std::string> captureOps;
        {
            TraceCapture capture;
            CaptureScreen();
            captureOps = capture.Ops();
        }
        // The cursor first, then column by column, each top to bottom.
        // Each cell: the move, the read, and where the console says the
        // cursor stands, which is where the attribute is stored.
        ASSERT_EQ(captureOps.size(), 2u + 4u * 80u * 25u);
        EXPECT_EQ(captureOps[0], "CursorColumn = " + std::to_string(c.column));
        EXPECT_EQ(captureOps[1], "CursorRow = " + std::to_string(c.row));
        for (size_t k = 2, column = 1; column <= 80; ++column)
            for (int row = 1; row <= 25; ++row, k += 4) {
                const pc::Cell& cell = pc::CellAt(static_cast<int>(column), row);
                ASSERT_EQ(captureOps[k], "MoveCursor " + std::to_string(column) + " " + std::to_string(row));
                ASSERT_EQ(captureOps[k + 1], "ReadCellAtCursor = " + std::to_string(cell.character) + " " +
                                                 std::to_string(cell.attribute));
                ASSERT_EQ(captureOps[k + 2], "CursorColumn = " + std::to_string(column));
                ASSERT_EQ(captureOps[k + 3], "CursorRow = " + std::to_string(row));
            }
        EXPECT_EQ(TheMachine.cursorColumn, 80);
        EXPECT_EQ(TheMachine.cursorRow, 25);
        EXPECT_EQ(TextAttribute(), 0x1E);
        EXPECT_TRUE(SameCells(TheMachine, user));
        // Column first: (10, 12) holds code 7 in 0x8F.
        EXPECT_EQ(ScreenSnapshot().Characters[9][11], 7);
        EXPECT_EQ(ScreenSnapshot().Attributes[9][11], 0x8F);

        // A wipe clears the screen in light grey; the restore brings back
        // every cell, the black-on-black ones included.
        SetTextAttribute(0x07);
        ClearScreen();
        TraceCapture trace;
        RestoreScreen();
        EXPECT_TRUE(SameCells(TheMachine, user));
        EXPECT_EQ(TheMachine.cursorColumn, c.column);
        EXPECT_EQ(TheMachine.cursorRow, c.row);
        EXPECT_EQ(TextAttribute(), 0x8F);  // the attribute of (80, 25), written last
        EXPECT_EQ(TheMachine.cursorStart, user.cursorStart);
        EXPECT_EQ(TheMachine.cursorEnd, user.cursorEnd);
        EXPECT_EQ(std::memcmp(TheMachine.dac, user.dac, sizeof user.dac), 0);

        // Column by column, each top to bottom, every cell written in place:
        // no character write, so no bell, no cursor move and no scroll.
        const std::vector<std::string> ops = trace.Ops();
        ASSERT_EQ(ops.size(), 2u * 80u * 25u + 1u);
        size_t i = 0;
        for (int column = 1; column <= 80; ++column) {
            for (int row = 1; row <= 25; ++row) {
                const pc::Cell& cell = pc::CellAt(column, row);
                ASSERT_EQ(ops[i++], "MoveCursor " + std::to_string(column) + " " + std::to_string(row));
                ASSERT_EQ(ops[i++], "WriteCellAtCursor " + std::to_string(cell.character) + " " +
                                        std::to_string(cell.attribute));
            }
        }
        EXPECT_EQ(ops[i], "MoveCursor " + std::to_string(c.column) + " " + std::to_string(c.row));
    }
}

TEST_F(SnapshotTest, RestoringTwiceGivesTheSameScreen) {
    MoveCursor(33, 18);
    const pc::Machine user = TheMachine;
    CaptureScreen();
    WipeScrollOff();
    RestoreScreen();
    EXPECT_TRUE(SameCells(TheMachine, user));

    SetTextAttribute(0x21);
    ClearScreen();
    WriteChar('x');
    RestoreScreen();
    EXPECT_TRUE(SameCells(TheMachine, user));
    EXPECT_EQ(TheMachine.cursorColumn, 33);
    EXPECT_EQ(TheMachine.cursorRow, 18);
}

// The whole program in this process, run after run, Down and Enter on the
// title menu: the user's screen comes back whatever the wipe on the way back
// was.
TEST(WayBackToTheSystem, BringsBackTheUserScreenWhateverTheWipe) {
    std::set<int> wipesSeen;
    for (uint32_t seed = 1; seed <= 400 && wipesSeen.size() < 9; ++seed) {
        SimConfig config;
        config.seed = seed;
        std::string error;
        ASSERT_TRUE(ParseKeyScript("<down><enter>", config.presses, error)) << error;
        SimReset(config);
        FillUserScreen();
        MoveCursor(33, 18);
        const pc::Machine user = TheMachine;

        std::vector<std::string> ops;
        int code = -1;
        {
            TraceCapture trace;
            try {
                RunProgram();
            } catch (const SimEnded& end) {
                code = end.code;
            }
            ops = trace.Ops();
        }
        ASSERT_EQ(code, 0);
        int lastWipe = -1;
        for (const std::string& op : ops) std::sscanf(op.c_str(), "RandomBelow 9 = %d", &lastWipe);
        ASSERT_GE(lastWipe, 0);
        if (!wipesSeen.insert(lastWipe).second) continue;

        SCOPED_TRACE(testing::Message() << "seed " << seed << ", wipe " << lastWipe << " on the way back");
        EXPECT_TRUE(SameCells(TheMachine, user));
        EXPECT_EQ(TheMachine.cursorColumn, 33);
        EXPECT_EQ(TheMachine.cursorRow, 18);
        EXPECT_EQ(TheMachine.cursorStart, user.cursorStart);
        EXPECT_EQ(TheMachine.cursorEnd, user.cursorEnd);
        for (int entry = 0; entry < 256; ++entry) {
            EXPECT_EQ(TheMachine.dac[entry].red, user.dac[entry].red) << entry;
            EXPECT_EQ(TheMachine.dac[entry].green, user.dac[entry].green) << entry;
            EXPECT_EQ(TheMachine.dac[entry].blue, user.dac[entry].blue) << entry;
        }
    }
    EXPECT_EQ(wipesSeen.size(), 9u);
}

// The whole program, as a person would run it: Down and Enter choose the way
// back to the system, and the screen the program found comes back.
TEST(WayBackToTheSystem, AWholeRunBringsBackTheInitialScreen) {
    uint8_t chars[25][80], attrs[25][80];
    SimReset(SimConfig{});
    FillUserScreen();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            chars[row - 1][column - 1] = pc::CellAt(column, row).character;
            attrs[row - 1][column - 1] = pc::CellAt(column, row).attribute;
        }
    const std::string dir = MakeTempDir();
    const std::string initial = WriteInitialScreen(dir, chars, attrs, 33, 18);

    std::set<int> wipesSeen;
    for (int seed = 1; seed <= 60 && wipesSeen.size() < 9; ++seed) {
        SimRun run;
        run.args = {"--keys", "<down><enter>", "--initial", initial, "--seed", std::to_string(seed)};
        run.trace = true;
        const SimResult r = RunSim(run);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_EQ(r.status, 0) << r.err;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(r.screen.Char(column, row), chars[row - 1][column - 1]) << column << ", " << row;
                ASSERT_EQ(r.screen.Attr(column, row), attrs[row - 1][column - 1]) << column << ", " << row;
            }
        EXPECT_EQ(r.screen.cursorColumn, 33);
        EXPECT_EQ(r.screen.cursorRow, 18);
        for (int entry = 0; entry < 64; ++entry) {
            const pc::DacColour d = pc::DefaultDacEntry(entry);
            EXPECT_EQ(r.screen.dac[entry][0], d.red) << entry;
            EXPECT_EQ(r.screen.dac[entry][1], d.green) << entry;
            EXPECT_EQ(r.screen.dac[entry][2], d.blue) << entry;
        }
        for (const std::string& line : r.TraceLines()) {
            int wipe = -1;
            if (std::sscanf(line.c_str(), "%*d RandomBelow 9 = %d", &wipe) == 1) wipesSeen.insert(wipe);
        }
    }
    EXPECT_EQ(wipesSeen.size(), 9u) << "seeds 1-60 do not pick every wipe";
}

}  // namespace
