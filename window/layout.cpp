#include "window/layout.h"

#include "vga/picture.h"

namespace {

// The width of the 4:3 shape of this many lines, to the nearest pixel.
int MonitorWidth(int height) { return (height * 4 + 1) / 3; }

}  // namespace

Layout LayoutPicture(int windowWidth, int windowHeight, bool monitorShape) {
    Layout l{};
    if (monitorShape) {
        if (windowWidth * 3 <= windowHeight * 4) {
            l.width = windowWidth;
            l.height = (windowWidth * 3 + 2) / 4;
        } else {
            l.height = windowHeight;
            l.width = MonitorWidth(windowHeight);
        }
        l.across = (l.width + vga::kWidth - 1) / vga::kWidth;
        l.down = (l.height + vga::kHeight - 1) / vga::kHeight;
        l.smooth = l.width != vga::kWidth * l.across || l.height != vga::kHeight * l.down;
    } else {
        const int across = windowWidth / vga::kWidth, down = windowHeight / vga::kHeight;
        l.across = l.down = across < down ? across : down;
        if (l.across < 1) l.across = l.down = 1;
        l.width = vga::kWidth * l.across;
        l.height = vga::kHeight * l.down;
        l.smooth = false;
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
