/*
 * Tests the palette capture and the fades on the simulated machine, both by the DAC values they
 * leave and by the operations they record. CapturePalette copies entries 0 to 63, and
 * SetPaletteLevel, FadeOut and FadeIn write scaled values from that copy, so the tests capture
 * before they set a level or fade. Where a test counts writes or pauses, its TraceCapture is made
 * after the capture, which keeps the 64 reads out of the record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effects/palette.h"
#include "platform/machine_state.h"
#include "platform/console.h"
#include "sim/host_sim.h"
#include "tests/support.h"

using pc::TheMachine;

namespace {

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { StartFreshMachine(); }

    static void ExpectEntry(int entry, int red, int green, int blue) {
        const pc::DacColour& d = TheMachine.dac[entry];
        EXPECT_EQ(d.red, red) << "entry " << entry;
        EXPECT_EQ(d.green, green) << "entry " << entry;
        EXPECT_EQ(d.blue, blue) << "entry " << entry;
    }

    // The entries that one step writes, in the order written, from the trace.
    static std::vector<std::string> DacWrites(TraceCapture& trace) {
        std::vector<std::string> writes;
        // The prefix is the 13 letters of the operation's name, so reads and pauses drop out while
        // the entry and its colours stay in the string for comparison.
        for (const std::string& op : trace.Ops())
            if (op.compare(0, 13, "WriteDacEntry") == 0) writes.push_back(op);
        return writes;
    }
};

// One row of component * level / 63 in whole numbers: 21 at level 3 is 63 / 63 = 1, while 62 at
// level 1 falls just short and gives 0.
struct ScalingCase {
    uint8_t component;
    uint8_t level;
    uint8_t expected;
};

TEST_F(PaletteTest, ScalesEachComponentByLevelOverSixtyThreeRoundingDown) {
    const ScalingCase cases[] = {
        {42, 31, 20},  // 1302 / 63, remainder 42
        {62, 1, 0},  {63, 1, 1},   {63, 40, 40}, {63, 63, 63},
        {42, 63, 42}, {42, 0, 0},  {1, 62, 0},   {21, 3, 1},
        {42, 200, 42},  // a level beyond full is full
    };
    for (const ScalingCase& c : cases) {
        StartFreshMachine();
        // Each component in a channel of its own entry, so that a swap of red,
        // green and blue shows.
        pc::MachineToChange().dac[9] = {c.component, 0, 0};
        pc::MachineToChange().dac[33] = {0, c.component, 0};
        pc::MachineToChange().dac[63] = {0, 0, c.component};
        CapturePalette();
        // Level 200 must act as 63. Unclamped, 42 * 200 / 63 would be 133, far beyond a DAC
        // component's top value of 63.
        SetPaletteLevel(c.level);
        SCOPED_TRACE(testing::Message() << int(c.component) << " at level " << int(c.level));
        ExpectEntry(9, c.expected, 0, 0);
        ExpectEntry(33, 0, c.expected, 0);
        ExpectEntry(63, 0, 0, c.expected);
    }
}

TEST_F(PaletteTest, OneLevelWritesEntriesZeroToSixtyThreeInOrderAndReadsNothing) {
    CapturePalette();
    TraceCapture trace;
    SetPaletteLevel(63);
    const std::vector<std::string> ops = trace.Ops();
    // Exactly 64 operations leaves no room for a read or a pause beside the writes.
    ASSERT_EQ(ops.size(), 64u);
    for (int entry = 0; entry < 64; ++entry) {
        const pc::DacColour d = pc::DefaultDacEntry(entry);
        EXPECT_EQ(ops[entry], "WriteDacEntry " + std::to_string(entry) + " " + std::to_string(d.red) + " " +
                                  std::to_string(d.green) + " " + std::to_string(d.blue));
    }
}

TEST_F(PaletteTest, CaptureReadsTheFirstSixtyFourEntries) {
    // Three different values, so that a capture that mixes up red, green and blue fails.
    pc::MachineToChange().dac[17] = {1, 2, 3};
    TraceCapture trace;
    CapturePalette();
    EXPECT_EQ(trace.Count("ReadDacEntry"), 64);
    EXPECT_EQ(trace.Ops().size(), 64u);
    EXPECT_EQ(CapturedEntry(17).red, 1);
    EXPECT_EQ(CapturedEntry(17).green, 2);
    EXPECT_EQ(CapturedEntry(17).blue, 3);
    EXPECT_EQ(CapturedEntry(63).red, 63);
}

TEST_F(PaletteTest, FadeOutAtPauseZeroEndsAllBlackWithoutWaiting) {
    CapturePalette();
    TraceCapture trace;
    FadeOut(0);
    for (int entry = 0; entry < 64; ++entry) ExpectEntry(entry, 0, 0, 0);
    EXPECT_EQ(SimNow(), 0);
    EXPECT_EQ(trace.Count("Pause 0"), 64);
    // Counting pauses of whatever length as well shows that none but the 64 zero ones was asked
    // for.
    EXPECT_EQ(trace.Count("Pause"), 64);
    // Entry 63 (white) passes through every level, from full down to black.
    const std::vector<std::string> writes = DacWrites(trace);
    ASSERT_EQ(writes.size(), 64u * 64u);
    for (int step = 0; step < 64; ++step) {
        const std::string v = std::to_string(63 - step);
        // Entry 63 was captured at full, so its written value is the level itself. Step 10 has its
        // last write at index 10 * 64 + 63 = 703, with the value 53.
        EXPECT_EQ(writes[step * 64 + 63], "WriteDacEntry 63 " + v + " " + v + " " + v);
    }
}

TEST_F(PaletteTest, FadeInEndsOnTheCapturedPaletteAfterSixtyFourPauses) {
    pc::MachineToChange().dac[5] = {42, 62, 1};
    CapturePalette();
    TraceCapture trace;
    FadeIn(10);
    for (int entry = 0; entry < 64; ++entry)
        ExpectEntry(entry, CapturedEntry(entry).red, CapturedEntry(entry).green, CapturedEntry(entry).blue);
    EXPECT_EQ(SimNow(), 640);

    // Each step is 64 writes and then a pause of 10 ms, the last step included.
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 64u * 65u);
    for (int step = 0; step < 64; ++step) {
        const std::string& pause = lines[step * 65 + 64];
        EXPECT_EQ(pause, std::to_string(step * 10) + " Pause 10") << "step " << step;
        const std::string v = std::to_string(step);
        EXPECT_EQ(lines[step * 65 + 63], std::to_string(step * 10) + " WriteDacEntry 63 " + v + " " + v + " " + v);
    }
}

// No FadeOut comes first here: the full palette is showing when FadeIn begins, and its first step
// is still level 0.
TEST_F(PaletteTest, FadeInAtFullLevelTurnsBlackFirst) {
    CapturePalette();
    TraceCapture trace;
    FadeIn(10);
    const std::vector<std::string> writes = DacWrites(trace);
    ASSERT_GE(writes.size(), 64u);
    for (int entry = 0; entry < 64; ++entry)
        EXPECT_EQ(writes[entry], "WriteDacEntry " + std::to_string(entry) + " 0 0 0");
}

TEST_F(PaletteTest, FadesScaleTheCapturedValuesWhateverTheDacHolds) {
    CapturePalette();
    pc::MachineToChange().dac[1] = {5, 5, 5};  // changed after the capture
    FadeOut(0);
    FadeIn(0);
    // The captured blue comes back, not the 5, 5, 5 set later: a colour changed between capture
    // and fade is lost.
    ExpectEntry(1, 0, 0, 42);
}

TEST_F(PaletteTest, AColourMappedAboveSixtyThreeKeepsItsColourThroughTheFades) {
    pc::MachineToChange().attributeMap[1] = 100;  // blue shows DAC entry 100
    pc::MachineToChange().dac[100] = {10, 20, 30};
    // Both colours are read before the fades, through the attribute map: 1 now leads to entry 100,
    // out of the fades' reach, and 15 to entry 63.
    const uint32_t blue = pc::TextColourRgb(1);
    const uint32_t white = pc::TextColourRgb(15);
    CapturePalette();
    TraceCapture trace;

    FadeOut(0);
    EXPECT_EQ(pc::TextColourRgb(1), blue);
    EXPECT_EQ(pc::TextColourRgb(15), 0u);  // entry 63 is faded
    FadeIn(0);
    EXPECT_EQ(pc::TextColourRgb(1), blue);
    EXPECT_EQ(pc::TextColourRgb(15), white);
    ExpectEntry(100, 10, 20, 30);

    for (const std::string& op : trace.Ops()) {
        int entry = -1;
        // A pause matches neither pattern and is skipped; entry is examined only after one of the
        // two has filled it in.
        if (std::sscanf(op.c_str(), "WriteDacEntry %d", &entry) == 1 ||
            std::sscanf(op.c_str(), "ReadDacEntry %d", &entry) == 1) {
            EXPECT_LT(entry, 64) << op;
        }
    }
}

TEST_F(PaletteTest, AFadeChangesNoCellCursorOrTextAttribute) {
    FillKnownScreen();
    MoveCursor(17, 9);
    SetTextAttribute(0x1E);
    // A full copy, not a reference, since TheMachine goes on changing during the fades.
    const pc::Machine before = TheMachine;
    CapturePalette();
    FadeOut(10);
    SetPaletteLevel(31);
    FadeIn(10);
    EXPECT_EQ(std::memcmp(TheMachine.cells, before.cells, sizeof before.cells), 0);
    EXPECT_EQ(TheMachine.cursorColumn, 17);
    EXPECT_EQ(TheMachine.cursorRow, 9);
    EXPECT_EQ(TheMachine.cursorStart, before.cursorStart);
    EXPECT_EQ(TheMachine.cursorEnd, before.cursorEnd);
    EXPECT_EQ(TextAttribute(), 0x1E);
}

}  // namespace
