// --png: the screen as a VGA shows it, read back dot by dot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "sim/host_sim.h"
#include "sim/png.h"
#include "vga/picture.h"
#include "tests/rgb_picture.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

// Each test changes the machine's state, takes a Shot and compares single dots with the colours
// that the machine itself reports. Shot can be called again after a further change; it writes to
// the same path.
class Picture : public ::testing::Test {
  protected:
    void SetUp() override {
        StartFreshMachine();
        path_ = MakeTempDir() + "/screen.png";
    }
    // Writes and reads back the picture; skips where the fonts are missing.
    RgbPicture Shot() {
        std::string error;
        RgbPicture image;
        if (!SimWritePng(path_.c_str(), error)) {
            // Only an error that mentions a font skips the test; any other one is a failure.
            // Either way the image returned was never read from a file, so callers look at
            // IsSkipped() before they touch its dots.
            if (error.find("font") != std::string::npos) {
                Skip(error);
            } else {
                ADD_FAILURE() << error;
            }
            return image;
        }
        EXPECT_TRUE(ReadPngFile(path_, image));
        return image;
    }
    // GTEST_SKIP returns from the function it stands in, without a value, so it cannot be used in
    // Shot, which returns a picture. Here it ends only this helper, and the test itself runs on
    // until it checks IsSkipped().
    static void Skip(const std::string& why) { GTEST_SKIP() << why; }
    // Looks the colour up at the time of the call, so a change to the map or the DAC after the
    // shot would change what the dots are compared with.
    static uint32_t Rgb(int colour) { return pc::TextColourRgb(colour); }
    std::string path_;
};

TEST_F(Picture, CellsAreNineBySixteenAndOnlyLineGraphicsFillTheNinthColumn) {
    // Attribute 0x1E is colour 14 on background 1, so a lit dot and an unlit one are easy to tell
    // apart.
    pc::CellToChange(1, 1) = {0xDB, 0x1E};  // full block: a line-graphics code
    pc::CellToChange(2, 1) = {0xB1, 0x1E};  // medium shade: not one
    pc::CellToChange(3, 1) = {0xC4, 0x1E};  // horizontal line
    pc::CellToChange(4, 1) = {'_', 0x1E};
    const RgbPicture img = Shot();
    if (IsSkipped()) return;
    // 80 columns of 9 dots and 25 rows of 16.
    ASSERT_EQ(img.width, 720);
    ASSERT_EQ(img.height, 400);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(img.Dot(1, 1, x, y), Rgb(14)) << x << "," << y;
    // The counts keep the comparisons below from passing on empty cells: a line that was not drawn
    // would also have equal eighth and ninth columns.
    int lineDots = 0, underscoreDots = 0;
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(img.Dot(2, 1, 8, y), Rgb(1)) << "the ninth column of a shade is background";
        EXPECT_EQ(img.Dot(3, 1, 8, y), img.Dot(3, 1, 7, y)) << "the ninth column of a line repeats the eighth";
        EXPECT_EQ(img.Dot(4, 1, 8, y), Rgb(1));
        lineDots += img.Dot(3, 1, 8, y) == Rgb(14);
        // The underscore has lit dots in its eighth column (x = 7) and yet background in the
        // ninth, which shows that the repeat depends on the character's code.
        underscoreDots += img.Dot(4, 1, 7, y) == Rgb(14);
    }
    EXPECT_GT(lineDots, 0);
    EXPECT_GT(underscoreDots, 0) << "the underscore reaches the eighth column";
    EXPECT_EQ(img.Dot(5, 1, 4, 8), Rgb(0)) << "a blank in light grey on black";
}

TEST_F(Picture, ColoursGoThroughTheAttributeMapAndTheDac) {
    pc::CellToChange(1, 1) = {0xDB, 0x0F};
    pc::CellToChange(2, 1) = {0xDB, 0x06};
    pc::MachineToChange().attributeMap[6] = 62;  // brown shown through another entry
    for (int i = 0; i < 64; ++i) {       // half way through a fade
        pc::DacColour& d = pc::MachineToChange().dac[i];
        // Halving rounds down, so white's 63 becomes 31, and 31 * 255 / 63 is 125, or 0x7D, in
        // each channel of the picture.
        d = {static_cast<uint8_t>(d.red / 2), static_cast<uint8_t>(d.green / 2), static_cast<uint8_t>(d.blue / 2)};
    }
    const RgbPicture img = Shot();
    if (IsSkipped()) return;
    EXPECT_EQ(img.Dot(1, 1, 3, 3), 0x7D7D7Du) << "white at half intensity: 31 of 63";
    EXPECT_EQ(img.Dot(2, 1, 3, 3), Rgb(6));
    EXPECT_EQ(Rgb(6), Rgb(14)) << "entry 62 is the yellow one";
}

TEST_F(Picture, BlinkShowsTheCharacterOverEightBackgrounds) {
    // 0x9E is bit 7, background 1 and foreground 14. The full block shows the foreground and the
    // space shows the background, so the two can be checked apart.
    pc::CellToChange(1, 1) = {0xDB, 0x9E};
    pc::CellToChange(2, 1) = {' ', 0x9E};
    RgbPicture img = Shot();
    if (IsSkipped()) return;
    EXPECT_EQ(img.Dot(1, 1, 4, 4), Rgb(14)) << "the visible phase";
    EXPECT_EQ(img.Dot(2, 1, 4, 4), Rgb(1)) << "bit 7 blinks, the background stays 1";
    // Bit 7 now belongs to the background, which becomes 8 + 1 = 9.
    pc::MachineToChange().blinkEnabled = false;
    img = Shot();
    EXPECT_EQ(img.Dot(2, 1, 4, 4), Rgb(9)) << "without blink, bit 7 brightens the background";
}

TEST_F(Picture, TheCursorShowsUnlessHidden) {
    // The cursor is drawn in its cell's foreground, here 14, and the space leaves the other lines
    // black.
    pc::CellToChange(5, 3) = {' ', 0x0E};
    MoveCursor(5, 3);
    RgbPicture img = Shot();
    if (IsSkipped()) return;
    // The BIOS's lines 6-7 of an eight-line cell are lines 13-14 of sixteen.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(img.Dot(5, 3, 4, y), (y == 13 || y == 14) ? Rgb(14) : Rgb(0)) << y;
    // Sets the one bit and keeps the start line, so it is the bit and not an empty range of lines
    // that hides the cursor.
    pc::MachineToChange().cursorStart |= pc::kCursorOffBit;
    img = Shot();
    for (int y = 0; y < 16; ++y) EXPECT_EQ(img.Dot(5, 3, 4, y), Rgb(0)) << y;
}

TEST(PictureDriver, ScreenOneAs720By400) {
    const std::string path = MakeTempDir() + "/title.png";
    const SimResult r = RunSim({{"--screen", "1", "--png", path}});
    // The skip can stand here directly because a test body returns nothing. Other errors fall
    // through to the status check and fail.
    if (r.status == 2 && r.err.find("font") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    RgbPicture img;
    ASSERT_TRUE(ReadPngFile(path, img));
    EXPECT_EQ(img.width, 720);
    EXPECT_EQ(img.height, 400);
    // The menu's bracket at (31, 13) is white on black.
    int white = 0;
    // Counts white dots rather than comparing a shape, so the test does not depend on how the font
    // draws the bracket.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) white += img.Dot(31, 13, x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 0);
}

// The phases of the blink, and when a host must draw the picture again: a
// cursor that is hidden, and characters that cannot blink, never turn.
TEST(PictureBlink, PhasesTurnAtTheVgaRateAndOnlyWhatShowsTurns) {
    EXPECT_TRUE(vga::PhaseAt(0).blinkVisible && vga::PhaseAt(0).cursorVisible);
    EXPECT_FALSE(vga::PhaseAt(pc::kCursorBlinkPhaseMs).cursorVisible);
    // The cursor's phase is the shorter one: at its first turn the characters are still in their
    // visible phase.
    EXPECT_TRUE(vga::PhaseAt(pc::kCursorBlinkPhaseMs).blinkVisible);
    EXPECT_FALSE(vga::PhaseAt(pc::kBlinkPhaseMs).blinkVisible);
    EXPECT_TRUE(vga::PhaseAt(2 * pc::kBlinkPhaseMs).blinkVisible);

    constexpr int64_t kCursor = pc::kCursorBlinkPhaseMs, kChars = pc::kBlinkPhaseMs, kNever = INT64_MAX;
    struct Case {
        const char* what;
        bool cursorShown;
        bool blinkingCell;
        bool blinkEnabled;
        int64_t at;
        // The first turn strictly after at: a host that asks exactly at a turn gets the following
        // one, not the same moment again.
        int64_t nextTurn;
    };
    // The last two rows hold only while 2 * kCursor is exactly kChars - 1, as it must lie after
    // kChars - 2 and before kChars. A change to either constant has to keep this or rewrite the
    // rows.
    const Case cases[] = {
        {"the cursor alone", true, false, true, 0, kCursor},
        {"the cursor alone, just before its turn", true, false, true, kCursor - 1, kCursor},
        {"the cursor alone, at its turn", true, false, true, kCursor, 2 * kCursor},
        {"nothing blinks", false, false, true, 0, kNever},
        {"a blinking character alone", false, true, true, 0, kChars},
        {"a blinking character alone, at its turn", false, true, true, kChars, 2 * kChars},
        {"a blinking character with the blink off", false, true, false, 0, kNever},
        {"both: the cursor turns first", true, true, true, kChars - 2, 2 * kCursor},
        {"both: the characters turn first", true, true, true, 2 * kCursor, kChars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case set, since a leftover cursor-off bit or blinking cell
        // would change the next answer.
        pc::PowerOn();
        pc::Machine& m = pc::MachineToChange();
        if (!c.cursorShown) m.cursorStart |= pc::kCursorOffBit;
        // 0x8F has bit 7 set. This single cell is enough to make the characters' turns count,
        // provided that blinking is enabled.
        if (c.blinkingCell) pc::CellToChange(40, 12).attribute = 0x8F;
        m.blinkEnabled = c.blinkEnabled;
        EXPECT_EQ(vga::NextPhaseTurn(m, c.at), c.nextTurn);
    }
    // A cursor whose start line is below its end line shows nothing.
    pc::PowerOn();
    // The off bit stays clear here, so only the empty range from 8 to 7 hides the cursor, and no
    // cell blinks after PowerOn.
    pc::MachineToChange().cursorStart = 8;
    pc::MachineToChange().cursorEnd = 7;
    EXPECT_EQ(vga::NextPhaseTurn(pc::TheMachine, 0), kNever);
}

}  // namespace
