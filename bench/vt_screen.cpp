/*
 * Keeps a libvterm terminal that is fed bytes and then asked what they left on the screen. The
 * screen and state layers belong to the VTerm, so freeing that one object ends them too. Colours
 * leave here as 24-bit RGB, whichever form the stream gave them in.
 */
#include "bench/vt_screen.h"

#include <vterm.h>

#include "vt/colour.h"

VtScreen::VtScreen(int columns, int rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // A terminal whose own colours are white on black, as the program's
    // plain colours are taken to be.
    VTermColor fg, bg;
    vterm_color_rgb(&fg, 0xAA, 0xAA, 0xAA);
    vterm_color_rgb(&bg, 0, 0, 0);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::Feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }

VtScreenCell VtScreen::Cell(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
    VtScreenCell out{cell.chars[0] ? cell.chars[0] : ' ', 0, 0, false};
    // Indexes below 16 raise the flag and take libvterm's palette, those from 16 up go through
    // Xterm256Rgb, and direct colours come through the conversion as they are.
    auto rgb = [&](VTermColor c) -> uint32_t {
        if (VTERM_COLOR_IS_INDEXED(&c)) {
            if (c.indexed.idx < 16) out.palette = true;
            // libvterm's own cube is of even steps; terminals today use xterm's.
            if (c.indexed.idx >= 16) return Xterm256Rgb(c.indexed.idx);
        }
        vterm_screen_convert_color_to_rgb(screen_, &c);
        return (static_cast<uint32_t>(c.rgb.red) << 16) | (static_cast<uint32_t>(c.rgb.green) << 8) | c.rgb.blue;
    };
    out.fg = rgb(cell.fg);
    out.bg = rgb(cell.bg);
    return out;
}

void VtScreen::Cursor(int& x, int& y) const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    x = p.col;
    y = p.row;
}
