// --png: the screen as a VGA shows it, read back dot by dot.
#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "sim/host_sim.h"
#include "sim/png.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    // Dot (x, y) of the cell at (column, row), both from 0 within the cell.
    uint32_t Dot(int column, int row, int x, int y) const { return At((column - 1) * 9 + x, (row - 1) * 16 + y); }
};

bool ReadPng(const std::string& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class Picture : public ::testing::Test {
  protected:
    void SetUp() override {
        StartFreshMachine();
        path_ = MakeTempDir() + "/screen.png";
    }
    // Writes and reads back the picture; skips where the fonts are missing.
    Image Shot() {
        std::string error;
        Image image;
        if (!SimWritePng(path_.c_str(), error)) {
            if (error.find("font") != std::string::npos) {
                Skip(error);
            } else {
                ADD_FAILURE() << error;
            }
            return image;
        }
        EXPECT_TRUE(ReadPng(path_, image));
        return image;
    }
    static void Skip(const std::string& why) { GTEST_SKIP() << why; }
    static uint32_t Rgb(int colour) { return pc::TextColourRgb(colour); }
    std::string path_;
};

TEST_F(Picture, CellsAreNineBySixteenAndOnlyLineGraphicsFillTheNinthColumn) {
    pc::CellAt(1, 1) = {0xDB, 0x1E};  // full block: a line-graphics code
    pc::CellAt(2, 1) = {0xB1, 0x1E};  // medium shade: not one
    pc::CellAt(3, 1) = {0xC4, 0x1E};  // horizontal line
    pc::CellAt(4, 1) = {'_', 0x1E};
    const Image img = Shot();
    if (IsSkipped()) return;
    ASSERT_EQ(img.width, 720);
    ASSERT_EQ(img.height, 400);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(img.Dot(1, 1, x, y), Rgb(14)) << x << "," << y;
    int lineDots = 0, underscoreDots = 0;
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(img.Dot(2, 1, 8, y), Rgb(1)) << "the ninth column of a shade is background";
        EXPECT_EQ(img.Dot(3, 1, 8, y), img.Dot(3, 1, 7, y)) << "the ninth column of a line repeats the eighth";
        EXPECT_EQ(img.Dot(4, 1, 8, y), Rgb(1));
        lineDots += img.Dot(3, 1, 8, y) == Rgb(14);
        underscoreDots += img.Dot(4, 1, 7, y) == Rgb(14);
    }
    EXPECT_GT(lineDots, 0);
    EXPECT_GT(underscoreDots, 0) << "the underscore reaches the eighth column";
    EXPECT_EQ(img.Dot(5, 1, 4, 8), Rgb(0)) << "a blank in light grey on black";
}

TEST_F(Picture, ColoursGoThroughTheAttributeMapAndTheDac) {
    pc::CellAt(1, 1) = {0xDB, 0x0F};
    pc::CellAt(2, 1) = {0xDB, 0x06};
    pc::TheMachine.attributeMap[6] = 62;  // brown shown through another entry
    for (int i = 0; i < 64; ++i) {       // half way through a fade
        pc::DacColour& d = pc::TheMachine.dac[i];
        d = {static_cast<uint8_t>(d.red / 2), static_cast<uint8_t>(d.green / 2), static_cast<uint8_t>(d.blue / 2)};
    }
    const Image img = Shot();
    if (IsSkipped()) return;
    EXPECT_EQ(img.Dot(1, 1, 3, 3), 0x7D7D7Du) << "white at half intensity: 31 of 63";
    EXPECT_EQ(img.Dot(2, 1, 3, 3), Rgb(6));
    EXPECT_EQ(Rgb(6), Rgb(14)) << "entry 62 is the yellow one";
}

TEST_F(Picture, BlinkShowsTheCharacterOverEightBackgrounds) {
    pc::CellAt(1, 1) = {0xDB, 0x9E};
    pc::CellAt(2, 1) = {' ', 0x9E};
    Image img = Shot();
    if (IsSkipped()) return;
    EXPECT_EQ(img.Dot(1, 1, 4, 4), Rgb(14)) << "the visible phase";
    EXPECT_EQ(img.Dot(2, 1, 4, 4), Rgb(1)) << "bit 7 blinks, the background stays 1";
    pc::TheMachine.blinkEnabled = false;
    img = Shot();
    EXPECT_EQ(img.Dot(2, 1, 4, 4), Rgb(9)) << "without blink, bit 7 brightens the background";
}

TEST_F(Picture, TheCursorShowsUnlessHidden) {
    pc::CellAt(5, 3) = {' ', 0x0E};
    MoveCursor(5, 3);
    Image img = Shot();
    if (IsSkipped()) return;
    // The BIOS's lines 6-7 of an eight-line cell are lines 13-14 of sixteen.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(img.Dot(5, 3, 4, y), (y == 13 || y == 14) ? Rgb(14) : Rgb(0)) << y;
    pc::TheMachine.cursorStart |= pc::kCursorOffBit;
    img = Shot();
    for (int y = 0; y < 16; ++y) EXPECT_EQ(img.Dot(5, 3, 4, y), Rgb(0)) << y;
}

TEST(PictureDriver, ScreenOneAs720By400) {
    const std::string path = MakeTempDir() + "/title.png";
    const SimResult r = RunSim({{"--screen", "1", "--png", path}});
    if (r.status == 2 && r.err.find("font") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    Image img;
    ASSERT_TRUE(ReadPng(path, img));
    EXPECT_EQ(img.width, 720);
    EXPECT_EQ(img.height, 400);
    // The menu's bracket at (31, 13) is white on black.
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) white += img.Dot(31, 13, x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 0);
}

}  // namespace
