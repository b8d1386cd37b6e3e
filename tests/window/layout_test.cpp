// Where the picture goes in windows of every shape.
#include "window/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A window's size and shape setting, with the placement expected for it. The initialisers of
// expected follow the order x, y, width, height, across, down, smooth.
struct LayoutCase {
    const char* name;
    int windowWidth, windowHeight;
    bool monitorShape;
    Layout expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Placing : public testing::TestWithParam<LayoutCase> {};

TEST_P(Placing, PutsThePictureWhereItFits) {
    const LayoutCase& c = GetParam();
    const Layout l = LayoutPicture(c.windowWidth, c.windowHeight, c.monitorShape);
    const Layout& e = c.expected;
    EXPECT_EQ(l.x, e.x);
    EXPECT_EQ(l.y, e.y);
    EXPECT_EQ(l.width, e.width);
    EXPECT_EQ(l.height, e.height);
    EXPECT_EQ(l.across, e.across);
    EXPECT_EQ(l.down, e.down);
    EXPECT_EQ(l.smooth, e.smooth);
}

// Offsets are half the space left over, rounded down: 1439 is one short of 2 x 720, so the picture
// stays at 720 and x is 719 / 2 = 359. A width of 500 shrinks the height to 500 x 400 / 720 =
// 277.8, rounded to 278. In monitor shape the width is 4/3 of the height, so 800 lines need 1067
// columns and a window of 1066 falls back to 400 lines. At 2000 lines the width is 2667, between
// three and four times 720, and across is 4 while down is 5.
INSTANTIATE_TEST_SUITE_P(
    Windows, Placing,
    testing::Values(
        LayoutCase{"Exact", 720, 400, false, {0, 0, 720, 400, 1, 1, false}},
        LayoutCase{"JustShortOfTwice", 1439, 900, false, {359, 250, 720, 400, 1, 1, false}},
        LayoutCase{"TwiceCentred", 1500, 900, false, {30, 50, 1440, 800, 2, 2, false}},
        LayoutCase{"TallWindowTakesTheWidth", 1440, 2000, false, {0, 600, 1440, 800, 2, 2, false}},
        LayoutCase{"FullHd", 1920, 1080, false, {240, 140, 1440, 800, 2, 2, false}},
        // Smaller than the picture: all of it, shrunk, never cropped.
        LayoutCase{"TooLowIsShrunkWhole", 600, 300, false, {30, 0, 540, 300, 1, 1, true}},
        LayoutCase{"TooNarrowIsShrunkWhole", 500, 400, false, {0, 61, 500, 278, 1, 1, true}},
        LayoutCase{"MonitorLines", 533, 400, true, {0, 0, 533, 400, 1, 1, true}},
        // Whole lines in the 4:3 shape: the largest multiple of 400 whose
        // width fits, only the width shrunk.
        LayoutCase{"MonitorWide", 1200, 540, true, {333, 70, 533, 400, 1, 1, true}},
        LayoutCase{"MonitorTall", 720, 1000, true, {93, 300, 533, 400, 1, 1, true}},
        LayoutCase{"MonitorFullHd", 1920, 1080, true, {426, 140, 1067, 800, 2, 2, true}},
        LayoutCase{"MonitorUhd", 3840, 2160, true, {586, 80, 2667, 2000, 4, 5, true}},
        LayoutCase{"MonitorWidthDecides", 1066, 1200, true, {266, 400, 533, 400, 1, 1, true}},
        LayoutCase{"MonitorTooSmallIsShrunkWhole", 400, 380, true, {0, 40, 400, 300, 1, 1, true}}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

// Scale 0 asks for the largest whole multiple that fits: 3840 x 2100 has room for five times 720 x
// 400. It never goes below one, so a 640 x 480 desktop still gets 720 x 400. A scale given
// outright is kept even when the desktop is too small, as 3 is there. On 1280 x 1024 the monitor
// shape reaches 800 lines, since 1067 columns fit where 1440 do not.
TEST(WindowSize, TheLargestThatFitsTheDesktop) {
    struct Case {
        int scale;
        bool monitorShape;
        int desktopWidth, desktopHeight;
        Size expected;
    };
    for (const Case& c : {Case{0, false, 1920, 1050, {1440, 800}}, Case{0, false, 3840, 2100, {3600, 2000}},
                          Case{0, false, 1280, 1024, {720, 400}}, Case{0, false, 640, 480, {720, 400}},
                          Case{3, false, 640, 480, {2160, 1200}}, Case{0, true, 1920, 1050, {1067, 800}},
                          Case{0, true, 1280, 1024, {1067, 800}}, Case{1, true, 1920, 1050, {533, 400}}}) {
        const Size s = WindowSize(c.scale, c.monitorShape, c.desktopWidth, c.desktopHeight);
        EXPECT_EQ(s.width, c.expected.width) << c.desktopWidth << "x" << c.desktopHeight << " scale " << c.scale;
        EXPECT_EQ(s.height, c.expected.height) << c.desktopWidth << "x" << c.desktopHeight << " scale " << c.scale;
    }
}

}  // namespace
