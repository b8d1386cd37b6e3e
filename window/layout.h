// Where the picture goes in the window. With square dots: whole dots, the
// largest number that fits, centred on black. In the 4:3 shape of a VGA
// monitor: whole lines, the largest multiple of the 400 whose 4:3 shape fits,
// centred, drawn from the picture enlarged by whole dots to at least that
// width and shrunk smoothly across only, so that every line keeps its rows
// and every dot stays sharp but for its side edges. A window smaller than the
// picture shows it all, shrunk smoothly, never cropped.
#pragma once

struct Layout {
    int x, y, width, height;  // the picture's place in the window
    int across, down;         // whole dots of the enlargement (the scale itself with square dots)
    bool smooth;              // shrunk from the enlargement
};

Layout LayoutPicture(int windowWidth, int windowHeight, bool monitorShape);

// The size of a window at this scale (the height in VGA lines, the width
// following the shape); a scale of 0 picks the largest that fits the desktop.
struct Size {
    int width, height;
};
Size WindowSize(int scale, bool monitorShape, int desktopWidth, int desktopHeight);
// The smallest window: one window line a VGA line.
Size SmallestWindow(bool monitorShape);
