/*
 * Runs a program's output bytes through libvterm and reads back what a terminal would then show.
 * The constructor sets up the emulator, its callbacks and its palette. After that, Feed pushes
 * bytes in, and SetProp is called back during that call to keep the cursor and alternate-screen
 * fields current. Cell, Rgb, RowText and Line then query libvterm's state at that moment, so they
 * reflect only what has been fed so far.
 */
#include "tests/vterm_screen.h"

#include "platform/cp437.h"
#include "vt/colour.h"

namespace {

// The VGA's sixteen colours in ANSI order.
constexpr uint32_t kVgaInAnsiOrder[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

}  // namespace

VtermScreen::VtermScreen(int columns, int rows) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    // Static because libvterm keeps the pointer rather than a copy. The slots are positional, and
    // the fourth is the one for property changes.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &VtermScreen::SetProp, nullptr, nullptr, nullptr, nullptr,
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Without this, libvterm refuses a switch to the alternate screen, and altScreen would stay
    // false.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    VTermState* state = vterm_obtain_state(vt);
    // Bold text in palette colours 0 to 7 takes the entry eight higher: bold 1 shows 0xFF5555
    // instead of 0xAA0000.
    vterm_state_set_bold_highbright(state, 1);
    for (int i = 0; i < 16; ++i) {
        VTermColor c;
        const uint32_t rgb = kVgaInAnsiOrder[i];
        vterm_color_rgb(&c, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                        static_cast<uint8_t>(rgb));
        vterm_state_set_palette_color(state, i, &c);
    }
}

VtermScreen::~VtermScreen() { vterm_free(vt); }

int VtermScreen::SetProp(VTermProp prop, VTermValue* val, void* user) {
    VtermScreen* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = val->boolean;
    return 1;
}

void VtermScreen::Feed(const char* bytes, size_t length) { vterm_input_write(vt, bytes, length); }

VTermScreenCell VtermScreen::Cell(int x, int y) {
    VTermScreenCell cell;
    // VTermPos holds the row first, hence y before x.
    vterm_screen_get_cell(screen, VTermPos{y, x}, &cell);
    return cell;
}

// Works on its own copy of the colour, since the conversion overwrites it in place. Indexes below
// 16 go through the palette set in the constructor.
uint32_t VtermScreen::Rgb(VTermColor c) {
    // libvterm's own cube is of even steps; terminals today use xterm's.
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) return Xterm256Rgb(c.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen, &c);
    return (static_cast<uint32_t>(c.rgb.red) << 16) | (static_cast<uint32_t>(c.rgb.green) << 8) | c.rgb.blue;
}

VTermPos VtermScreen::Cursor() {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p;
}

std::string VtermScreen::RowText(int y, int from, int count) {
    std::string s;
    for (int x = from; x < from + count; ++x) {
        // An empty cell holds 0 here. Only the cell's first code point is taken, so combining
        // marks are left out.
        const uint32_t u = Cell(x, y).chars[0];
        char utf8[4];
        s.append(utf8, static_cast<size_t>(EncodeUtf8(u ? u : ' ', utf8)));
    }
    return s;
}

std::string VtermScreen::Line(int y) {
    int rows = 0, columns = 0;
    vterm_get_size(vt, &rows, &columns);
    std::string s = RowText(y, 0, columns);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
