// A libvterm terminal, a terminal emulator that nobody here wrote, for where
// the program's bytes land: what each cell shows, where the cursor is, and
// what it was told of its cursor and its two screens. Its sixteen colours
// are the VGA's, bright ones for bold, as a terminal set up for the art.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct VtermScreen {
    VTerm* vt;
    VTermScreen* screen;
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool altScreen = false;

    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(const char* bytes, size_t length);
    void Feed(const std::string& s) { Feed(s.data(), s.size()); }

    VTermScreenCell Cell(int x, int y);  // 0-based terminal position
    // A colour as 24-bit RGB; the 256-colour cube and greys as xterm's.
    uint32_t Rgb(VTermColor c);
    uint32_t Foreground(int x, int y) { return Rgb(Cell(x, y).fg); }
    uint32_t Background(int x, int y) { return Rgb(Cell(x, y).bg); }
    VTermPos Cursor();
    // The glyphs of `count` cells of row y from column `from`, as UTF-8, an
    // empty cell as a space.
    std::string RowText(int y, int from, int count);
    // The whole row y the same way, without the blanks at its end.
    std::string Line(int y);

private:
    static int SetProp(VTermProp prop, VTermValue* val, void* user);
};
