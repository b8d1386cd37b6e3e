#include "window/layout.h"

#include "vga/picture.h"

namespace {

// The width of the 4:3 shape of this many lines, to the nearest pixel.
int MonitorWidth(int height) { return (height * 4 + 1) / 3; }

// A window smaller than the picture (a window manager that does not keep the
// smallest size) still shows all of it: shrunk smoothly to the largest of
// its shape that fits, never cropped.
void ShrinkToFit(Layout& l, int windowWidth, int windowHeight, int shapeWidth, int shapeHeight) {
    if (static_cast<long>(windowWidth) * shapeHeight <= static_cast<long>(windowHeight) * shapeWidth) {
        l.width = windowWidth;
        l.height = static_cast<int>((static_cast<long>(windowWidth) * shapeHeight + shapeWidth / 2) / shapeWidth);
    } else {
        l.height = windowHeight;
        l.width = static_cast<int>((static_cast<long>(windowHeight) * shapeWidth + shapeHeight / 2) / shapeHeight);
    }
    if (l.width < 1) l.width = 1;
    if (l.height < 1) l.height = 1;
    l.across = l.down = 1;
    l.smooth = true;
}

}  // namespace

Layout LayoutPicture(int windowWidth, int windowHeight, bool monitorShape) {
    Layout l{};
    if (monitorShape) {
        // Whole lines: the largest multiple of the 400 whose 4:3 shape fits,
        // each line that many rows; only the width is shrunk smoothly.
        int lines = windowHeight / vga::kHeight;
        while (lines > 0 && MonitorWidth(vga::kHeight * lines) > windowWidth) --lines;
        if (lines > 0) {
            l.height = vga::kHeight * lines;
            l.width = MonitorWidth(l.height);
            l.across = (l.width + vga::kWidth - 1) / vga::kWidth;
            l.down = lines;
            l.smooth = true;
        } else {
            ShrinkToFit(l, windowWidth, windowHeight, 4, 3);
        }
    } else {
        const int across = windowWidth / vga::kWidth, down = windowHeight / vga::kHeight;
        l.across = l.down = across < down ? across : down;
        if (l.across >= 1) {
            l.width = vga::kWidth * l.across;
            l.height = vga::kHeight * l.down;
            l.smooth = false;
        } else {
            ShrinkToFit(l, windowWidth, windowHeight, vga::kWidth, vga::kHeight);
        }
    }
    l.x = (windowWidth - l.width) / 2;
    l.y = (windowHeight - l.height) / 2;
    return l;
}

Size WindowSize(int scale, bool monitorShape, int desktopWidth, int desktopHeight) {
    const auto width = [&](int s) { return monitorShape ? MonitorWidth(vga::kHeight * s) : vga::kWidth * s; };
    if (scale <= 0) {
        scale = 1;
        while (width(scale + 1) <= desktopWidth && vga::kHeight * (scale + 1) <= desktopHeight) ++scale;
    }
    return {width(scale), vga::kHeight * scale};
}

Size SmallestWindow(bool monitorShape) { return WindowSize(1, monitorShape, 0, 0); }
