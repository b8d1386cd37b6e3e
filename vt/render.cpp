#include "vt/render.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "vt/colour.h"

using pc::TheMachine;

namespace {

constexpr int kColumns = pc::kColumns;
constexpr int kRows = pc::kRows;

// A colour as it goes to the terminal: 24-bit RGB, a palette index, or one of
// these two marks.
constexpr uint32_t kAnyColour = 0xFF000000u;      // not visible, so anything will do
constexpr uint32_t kUnknownColour = 0xFE000000u;  // the terminal's is not known

// The most one cell can cost (a cursor move, both colours, the glyph), and
// what the end of a frame needs (cursor, shape, visibility, the end marker).
constexpr size_t kCellWorstBytes = 96;
constexpr size_t kTrailerBytes = 64;

constexpr char kBeginSync[] = "\x1b[?2026h";
constexpr char kEndSync[] = "\x1b[?2026l";

// What a cell looks like on the terminal: the glyph that was sent and the two
// colours, and the underline of a cursor drawn into it. A glyph of 0 means the
// cell's look is not known.
struct Look {
    uint8_t glyph;
    uint32_t fg;
    uint32_t bg;
    bool underline = false;
};

// Where bytes go: the caller's buffer.
struct Writer {
    char* out;
    size_t used;
    size_t capacity;
};

// The terminal being drawn on and what the renderer knows of it; RenderReset
// puts it back whole.
struct RendererState {
    RenderTerminal terminal;
    Look shown[kRows][kColumns] = {};  // what the terminal shows of the 80x25 screen
    bool cleared = false;          // the terminal was cleared to black since the last reset
    bool noticeShown = false;      // the terminal is too small and says so
    bool pending = false;          // the last frame did not fit its buffer
    bool blinkOnScreen = false;
    uint32_t penFg = 0, penBg = 0; // the terminal's current colours
    int penUnderline = 0;          // a drawn cursor's underline: on (1), off (0), unknown (-1)
    int cursorX = 0, cursorY = 0;  // the terminal's cursor, 1-based; 0 when not known
    int cursorVisible = 0;         // -1 when not known
    int cursorShape = 0;           // the shape last sent; -1 when not known
    uint32_t cursorColour = 0;     // the cursor colour last sent
    pc::Cell startCells[kRows][kColumns] = {};  // the screen as the program found it
};

RendererState Renderer;

// Per frame: the colour that each text colour goes out as, and how every
// cell should look. These and the frame's other work areas below hold
// nothing from one frame to the next.
uint32_t TextWire[16];
uint32_t TextWireBack[16];  // the same as backgrounds, which an ANSI-BBS terminal has no bright ones of
Look FrameWanted[kRows][kColumns];

// What a terminal without UTF-8 gets for the codes that would act as controls
// there.
constexpr char kLowStandIns[33] = " @@****o*o***!!*><|!PS_|^v><L-^v";
constexpr char kC1StandIns[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

void Put(Writer& w, const char* text) {
    while (*text && w.used < w.capacity) w.out[w.used++] = *text++;
}

void PutChar(Writer& w, char c) {
    if (w.used < w.capacity) w.out[w.used++] = c;
}

// What another writer holds, as far as there is room for it.
void PutBytes(Writer& w, const Writer& from) {
    const size_t n = from.used < w.capacity - w.used ? from.used : w.capacity - w.used;
    std::memcpy(w.out + w.used, from.out, n);
    w.used += n;
}

void PutNumber(Writer& w, unsigned v) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) PutChar(w, digits[--n]);
}

int NumberLength(unsigned v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

uint32_t Wire(uint32_t rgb) {
    switch (Renderer.terminal.colours) {
        case ColourDepth::Direct:
            return rgb;
        case ColourDepth::Xterm256:
            return static_cast<uint32_t>(NearestXterm256(rgb));
        case ColourDepth::Ansi16:
        case ColourDepth::AnsiBbs:
            return static_cast<uint32_t>(NearestAnsi16(rgb, true));
    }
    return rgb;
}

uint32_t BlackWire() { return Wire(0); }

int VisibleRows();

bool Matches(uint32_t wanted, uint32_t shown) { return wanted == kAnyColour || wanted == shown; }

bool SameLook(const Look& wanted, const Look& shown) {
    return wanted.glyph == shown.glyph && Matches(wanted.fg, shown.fg) && Matches(wanted.bg, shown.bg) &&
           wanted.underline == shown.underline;
}

// Whether the pen's underline is as a cell wants it; only a terminal whose
// cursor is drawn by the renderer ever has one.
bool UnderlineMatches(const Look& l) {
    return !Renderer.terminal.drawsCursor || (l.underline ? 1 : 0) == Renderer.penUnderline;
}

void PutUnderline(Writer& w, const Look& l) {
    if (UnderlineMatches(l)) return;
    Put(w, l.underline ? "\x1b[4m" : "\x1b[24m");
    Renderer.penUnderline = l.underline ? 1 : 0;
}

// Whether the PC's cursor is visible, in one of the rows shown. A start line
// past the end line shows no cursor on the VGA either.
bool CursorOn() {
    const uint8_t start = TheMachine.cursorStart;
    return !(start & pc::kCursorOffBit) && (start & 0x1F) <= (TheMachine.cursorEnd & 0x1F) &&
           TheMachine.cursorRow <= VisibleRows();
}

// A cell's two colours as they go out; with blink enabled the attribute's
// top bit blinks instead of brightening the background.
uint32_t ForegroundWire(uint8_t attribute) { return TextWire[attribute & 0x0F]; }
uint32_t BackgroundWire(uint8_t attribute) {
    return TextWireBack[TheMachine.blinkEnabled ? (attribute >> 4) & 0x07 : (attribute >> 4) & 0x0F];
}

// A cursor drawn into its cell, as the VGA draws it: in the foreground colour
// of the cell, an underline when only the lowest scan lines are lit, a block
// (the cell's colours swapped) otherwise.
Look WithDrawnCursor(const pc::Cell& cell, Look l) {
    const uint32_t fg = ForegroundWire(cell.attribute);
    const uint32_t bg = BackgroundWire(cell.attribute);
    if ((TheMachine.cursorStart & 0x1F) >= 5) return {l.glyph, fg, bg, true};
    return {l.glyph == 0xDB ? static_cast<uint8_t>(' ') : l.glyph, bg, fg, false};
}

void ComputeColours() {
    for (int i = 0; i < 16; ++i) {
        TextWire[i] = Wire(pc::TextColourRgb(i));
        TextWireBack[i] = Renderer.terminal.colours == ColourDepth::AnsiBbs
                              ? static_cast<uint32_t>(NearestAnsi16(pc::TextColourRgb(i), false))
                              : TextWire[i];
    }
}

// How a cell should look: blank cells and cells whose glyph cannot be seen
// need only their background, a full block only its foreground.
Look Wanted(const pc::Cell& cell, bool blinkVisible, bool& blinks) {
    const uint32_t fg = ForegroundWire(cell.attribute);
    const uint32_t bg = BackgroundWire(cell.attribute);
    blinks = TheMachine.blinkEnabled && (cell.attribute & 0x80);
    uint8_t g = cell.character;
    if (g == 0x00 || g == 0xFF || fg == bg || (blinks && !blinkVisible)) g = ' ';
    if (g == ' ') return {' ', kAnyColour, bg};
    if (g == 0xDB) return {g, fg, kAnyColour};
    return {g, fg, bg};
}

void PutGlyph(Writer& w, uint8_t code) {
    if (Renderer.terminal.utf8) {
        const Utf8Glyph& g = Cp437Utf8(code);
        for (int i = 0; i < g.length; ++i) PutChar(w, g.bytes[i]);
        return;
    }
    if (code < 0x20)
        PutChar(w, kLowStandIns[code]);
    else if (code == 0x7F)
        PutChar(w, '^');
    else if (code >= 0x80 && code < 0xA0 && !Renderer.terminal.c1Glyphs)
        PutChar(w, kC1StandIns[code - 0x80]);
    else
        PutChar(w, static_cast<char>(code));
}

int GlyphLength(uint8_t code) { return Renderer.terminal.utf8 ? Cp437Utf8(code).length : 1; }

void PutRgb(Writer& w, uint32_t rgb) {
    PutNumber(w, (rgb >> 16) & 0xFF);
    PutChar(w, ';');
    PutNumber(w, (rgb >> 8) & 0xFF);
    PutChar(w, ';');
    PutNumber(w, rgb & 0xFF);
}

// One colour in an SGR sequence, as the foreground (38, 30-37, 90-97) or
// the background (48, 40-47, 100-107).
void PutSgrColour(Writer& w, uint32_t colour, bool background) {
    switch (Renderer.terminal.colours) {
        case ColourDepth::Direct:
            Put(w, background ? "48;2;" : "38;2;");
            PutRgb(w, colour);
            break;
        case ColourDepth::Xterm256:
            Put(w, background ? "48;5;" : "38;5;");
            PutNumber(w, colour);
            break;
        case ColourDepth::Ansi16:
            // The bright eight as colours of their own, never as bold,
            // which many terminals draw as a heavier glyph.
            if (colour >= 8)
                Put(w, background ? "10" : "9");
            else
                Put(w, background ? "4" : "3");
            PutNumber(w, pc::AnsiColourOfPc(colour));
            break;
        case ColourDepth::AnsiBbs:
            // Bold brightens the foreground, as ANSI.SYS does.
            if (!background && colour >= 8) Put(w, "1;");
            Put(w, background ? "4" : "3");
            PutNumber(w, pc::AnsiColourOfPc(colour));
            break;
    }
}

// Sets the terminal's colours to fg and bg where they are wanted and differ.
// A colour the cell does not show is left as it is, unless the next cell to
// be written wants it and would need a sequence of its own for it alone.
void PutColours(Writer& w, uint32_t fg, uint32_t bg, const Look* next = nullptr) {
    bool setFg = fg != kAnyColour && fg != Renderer.penFg;
    bool setBg = bg != kAnyColour && bg != Renderer.penBg;
    if (!setFg && !setBg) return;
    if (next) {
        const uint32_t penFg = setFg ? fg : Renderer.penFg;
        const uint32_t penBg = setBg ? bg : Renderer.penBg;
        if (fg == kAnyColour && next->fg != kAnyColour && next->fg != penFg && Matches(next->bg, penBg)) {
            fg = next->fg;
            setFg = true;
        }
        if (bg == kAnyColour && next->bg != kAnyColour && next->bg != penBg && Matches(next->fg, penFg)) {
            bg = next->bg;
            setBg = true;
        }
    }
    Put(w, "\x1b[");
    // An ANSI-BBS terminal ends bold only with a reset of everything, after
    // which the background is set again.
    if (Renderer.terminal.colours == ColourDepth::AnsiBbs && setFg && fg < 8 &&
        (Renderer.penFg == kUnknownColour || Renderer.penFg >= 8)) {
        Put(w, "0;");
        if (bg == kAnyColour) bg = Renderer.penBg;
        Renderer.penBg = kUnknownColour;
        setBg = bg != kUnknownColour;
    }
    if (setFg) PutSgrColour(w, fg, false);
    if (setFg && setBg) PutChar(w, ';');
    if (setBg) PutSgrColour(w, bg, true);
    PutChar(w, 'm');
    if (setFg) Renderer.penFg = fg;
    if (setBg) Renderer.penBg = bg;
}

void ForgetPen() {
    Renderer.penFg = kUnknownColour;
    Renderer.penBg = kUnknownColour;
    Renderer.penUnderline = -1;
}

void ForgetShown() {
    for (auto& row : Renderer.shown)
        for (Look& l : row) l = {0, kUnknownColour, kUnknownColour};
    Renderer.cleared = false;
    ForgetPen();
    Renderer.cursorX = Renderer.cursorY = 0;
    Renderer.cursorVisible = -1;
    Renderer.cursorShape = -1;
    Renderer.cursorColour = kUnknownColour;
}

// Whether the terminal's cursor style may be changed: only where it can be
// put back as it was.
bool ShapesCursor() { return Renderer.terminal.cursorStyle >= 0 || Renderer.terminal.cursorReset[0] != 0; }

void PutHex2(Writer& w, unsigned v) {
    constexpr char kHex[] = "0123456789abcdef";
    PutChar(w, kHex[(v >> 4) & 0xF]);
    PutChar(w, kHex[v & 0xF]);
}

// CUP, with a parameter of 1 left out: "ESC [ H", "ESC [ 5 H", "ESC [ ; 9 H".
void PutCursorTo(Writer& w, int x, int y) {
    Put(w, "\x1b[");
    if (y != 1) PutNumber(w, static_cast<unsigned>(y));
    if (x != 1) {
        PutChar(w, ';');
        PutNumber(w, static_cast<unsigned>(x));
    }
    PutChar(w, 'H');
    Renderer.cursorX = x;
    Renderer.cursorY = y;
}

// A terminal of one row fewer than the screen (80 x 24, the usual default)
// shows rows 1 to 24: row 25 is blank on every stored screen and under the
// scrolling message, and what passes through it leaves the picture a row
// earlier. A larger terminal shows the screen centred.
int VisibleRows() { return Renderer.terminal.rows < kRows ? kRows - 1 : kRows; }

bool TooSmall() { return Renderer.terminal.columns < kColumns || Renderer.terminal.rows < kRows - 1; }
int Left() { return (Renderer.terminal.columns - kColumns) / 2 + 1; }
int Top() { return Renderer.terminal.rows < kRows ? 1 : (Renderer.terminal.rows - kRows) / 2 + 1; }

int CsiMoveBytes(int n) { return n == 1 ? 3 : 3 + NumberLength(static_cast<unsigned>(n)); }

void PutCsiMove(Writer& w, int n, char final) {
    Put(w, "\x1b[");
    if (n > 1) PutNumber(w, static_cast<unsigned>(n));
    PutChar(w, final);
}

int CursorToBytes(int x, int y) {
    return 3 + (y != 1 ? NumberLength(static_cast<unsigned>(y)) : 0) +
           (x != 1 ? 1 + NumberLength(static_cast<unsigned>(x)) : 0);
}

// A CSI sequence with one position that may be left out when 1: CHA, VPA.
int CsiPlaceBytes(int n) { return n == 1 ? 3 : 3 + NumberLength(static_cast<unsigned>(n)); }

// The moves between two cells. Up and down: LF, RI, CUD, CUU, VPA, or to the
// first column with CR and LF or RI, CNL, CPL; along: BS, CUF, CUB, CHA, or
// the cells on the way written again. A BBS terminal gets the moves every
// ANSI terminal has: CR, LF, BS, CUP and the four relative ones, and CHA.
enum class Vertical : uint8_t { None, LineFeeds, Down, ReverseIndexes, Up, Row, Return, ReturnLineFeeds, NextLine, ReturnReverseIndexes, PreviousLine };
enum class Along : uint8_t { None, Column, Forward, Rewrite, Backspaces, Back };

bool FullMoves() { return Renderer.terminal.cursor != CursorControl::None; }

// The cells of the screen row `row` from terminal column `from` up to x,
// written again in the current colours, look as the frame wants them.
bool Rewritable(int from, int x, const Look* wanted) {
    if (from < Left()) return false;
    for (int c = from - Left(); c < x - Left(); ++c) {
        const Look& l = wanted[c];
        if (!Matches(l.fg, Renderer.penFg) || !Matches(l.bg, Renderer.penBg) || !UnderlineMatches(l)) return false;
    }
    return true;
}

int RewriteBytes(int from, int x, const Look* wanted) {
    int bytes = 0;
    for (int c = from - Left(); c < x - Left(); ++c) bytes += GlyphLength(wanted[c].glyph);
    return bytes;
}

// The shortest way along a row from column `from` (0: not known) to x.
int AlongBytes(int from, int x, const Look* wanted, Along& how) {
    how = Along::Column;
    int best = CsiPlaceBytes(x);
    if (from == 0) return best;
    auto consider = [&](int bytes, Along way) {
        if (bytes < best) {
            best = bytes;
            how = way;
        }
    };
    if (from == x) consider(0, Along::None);
    if (x > from) {
        consider(CsiMoveBytes(x - from), Along::Forward);
        if (Rewritable(from, x, wanted)) consider(RewriteBytes(from, x, wanted), Along::Rewrite);
    }
    if (x < from) {
        consider(from - x, Along::Backspaces);
        consider(CsiMoveBytes(from - x), Along::Back);
    }
    return best;
}

// Brings the terminal's cursor to (x, y) of the terminal, on row `row` of the
// screen: the shortest of an absolute move and every way up or down and then
// along. Cells written again on the way look as wanted after it.
void MoveTo(Writer& w, int x, int y, int row, const Look* wanted) {
    if (Renderer.cursorX == x && Renderer.cursorY == y) return;
    int best = CursorToBytes(x, y);
    bool absolute = true;
    Vertical vertical = Vertical::None;
    Along along = Along::None;
    auto consider = [&](int upDown, Vertical v, int from) {
        Along a;
        const int bytes = upDown + AlongBytes(from, x, wanted, a);
        if (bytes < best) {
            best = bytes;
            absolute = false;
            vertical = v;
            along = a;
        }
    };
    if (Renderer.cursorY > 0) {
        const int dy = y - Renderer.cursorY;
        const bool full = FullMoves();
        // The column kept.
        if (dy == 0) consider(0, Vertical::None, Renderer.cursorX);
        if (dy > 0) {
            consider(dy, Vertical::LineFeeds, Renderer.cursorX);
            consider(CsiMoveBytes(dy), Vertical::Down, Renderer.cursorX);
        }
        if (dy < 0) {
            if (full) consider(-2 * dy, Vertical::ReverseIndexes, Renderer.cursorX);
            consider(CsiMoveBytes(-dy), Vertical::Up, Renderer.cursorX);
        }
        if (dy != 0 && full) consider(CsiPlaceBytes(y), Vertical::Row, Renderer.cursorX);
        // The first column, then along.
        if (dy == 0) consider(1, Vertical::Return, 1);
        if (dy > 0) {
            consider(1 + dy, Vertical::ReturnLineFeeds, 1);
            if (full) consider(CsiMoveBytes(dy), Vertical::NextLine, 1);
        }
        if (dy < 0 && full) {
            consider(1 - 2 * dy, Vertical::ReturnReverseIndexes, 1);
            consider(CsiMoveBytes(-dy), Vertical::PreviousLine, 1);
        }
    }
    if (absolute) return PutCursorTo(w, x, y);
    const int dy = y - Renderer.cursorY;
    switch (vertical) {
        case Vertical::None:
            break;
        case Vertical::LineFeeds:
            for (int i = 0; i < dy; ++i) PutChar(w, '\n');
            break;
        case Vertical::Down:
            PutCsiMove(w, dy, 'B');  // CUD
            break;
        case Vertical::ReverseIndexes:
            for (int i = 0; i < -dy; ++i) Put(w, "\x1bM");
            break;
        case Vertical::Up:
            PutCsiMove(w, -dy, 'A');  // CUU
            break;
        case Vertical::Row:
            PutCsiMove(w, y, 'd');  // VPA
            break;
        case Vertical::Return:
            PutChar(w, '\r');
            break;
        case Vertical::ReturnLineFeeds:
            PutChar(w, '\r');
            for (int i = 0; i < dy; ++i) PutChar(w, '\n');
            break;
        case Vertical::NextLine:
            PutCsiMove(w, dy, 'E');  // CNL
            break;
        case Vertical::ReturnReverseIndexes:
            PutChar(w, '\r');
            for (int i = 0; i < -dy; ++i) Put(w, "\x1bM");
            break;
        case Vertical::PreviousLine:
            PutCsiMove(w, -dy, 'F');  // CPL
            break;
    }
    const bool toFirst = vertical == Vertical::Return || vertical == Vertical::ReturnLineFeeds ||
                         vertical == Vertical::NextLine || vertical == Vertical::ReturnReverseIndexes ||
                         vertical == Vertical::PreviousLine;
    const int from = toFirst ? 1 : Renderer.cursorX;
    switch (along) {
        case Along::None:
            break;
        case Along::Column:
            PutCsiMove(w, x, 'G');  // CHA
            break;
        case Along::Forward:
            PutCsiMove(w, x - from, 'C');  // CUF
            break;
        case Along::Rewrite:
            for (int c = from - Left(); c < x - Left(); ++c) {
                PutGlyph(w, wanted[c].glyph);
                Renderer.shown[row][c] = {wanted[c].glyph, Renderer.penFg, Renderer.penBg, wanted[c].underline};
            }
            break;
        case Along::Backspaces:
            for (int i = 0; i < from - x; ++i) PutChar(w, '\b');
            break;
        case Along::Back:
            PutCsiMove(w, from - x, 'D');  // CUB
            break;
    }
    Renderer.cursorX = x;
    Renderer.cursorY = y;
}

// The terminal's cursor follows the machine's: position, shape, on or off.
void PutCursor(Writer& w) {
    const uint8_t first = TheMachine.cursorStart & 0x1F;
    // The cursor of a row the terminal does not show is hidden with it; a
    // cursor drawn into its cell needs the terminal's own out of the way.
    const bool visible = CursorOn() && !Renderer.terminal.drawsCursor;
    if (!visible) {
        if (Renderer.cursorVisible != 0) Put(w, "\x1b[?25l");
        Renderer.cursorVisible = 0;
        return;
    }
    const int x = Left() + TheMachine.cursorColumn - 1;
    const int y = Top() + TheMachine.cursorRow - 1;
    MoveTo(w, x, y, TheMachine.cursorRow - 1, FrameWanted[TheMachine.cursorRow - 1]);
    // An underline when only the lowest scan lines are lit, a block otherwise.
    const bool underline = first >= 5;
    switch (Renderer.terminal.cursor) {
        case CursorControl::Decscusr: {
            if (!ShapesCursor()) break;
            const int shape = underline ? 3 : 1;  // blinking, as the VGA's cursor
            if (Renderer.cursorShape != shape) {
                Put(w, "\x1b[");
                PutNumber(w, static_cast<unsigned>(shape));
                Put(w, " q");
            }
            Renderer.cursorShape = shape;
            break;
        }
        case CursorControl::LinuxConsole: {
            const int shape = underline ? 2 : 6;
            if (Renderer.cursorShape != shape) {
                Put(w, "\x1b[?");
                PutNumber(w, static_cast<unsigned>(shape));
                PutChar(w, 'c');
            }
            Renderer.cursorShape = shape;
            break;
        }
        case CursorControl::None:
            break;
    }
    if (Renderer.terminal.cursorColour) {
        // The VGA draws the cursor in the foreground colour of its cell.
        const uint8_t a = TheMachine.cells[TheMachine.cursorRow - 1][TheMachine.cursorColumn - 1].attribute;
        const uint32_t rgb = pc::TextColourRgb(a & 0x0F);
        if (Renderer.cursorColour != rgb) {
            Put(w, "\x1b]12;#");
            PutHex2(w, rgb >> 16);
            PutHex2(w, rgb >> 8);
            PutHex2(w, rgb);
            Put(w, "\x1b\\");
        }
        Renderer.cursorColour = rgb;
    }
    if (Renderer.cursorVisible != 1) Put(w, "\x1b[?25h");
    Renderer.cursorVisible = 1;
}

// The notice of a terminal too small for the screen, worded to fit it: the
// longest wording whose lines all end before the last column and that fits
// the rows. A size ("80 x 24") is never split across lines.
constexpr int kNoticeLines = 8;
constexpr int kNoticeWidth = 64;

struct NoticeText {
    char lines[kNoticeLines][kNoticeWidth];
    int lengths[kNoticeLines];
    int count;
};

// Appends words to the text, wrapping at width; starts a new line first when
// asked. Words are separated by single spaces, "_" stands for a space that
// does not break.
void Wrap(NoticeText& t, const char* words, int width, bool newLine) {
    if (newLine || t.count == 0) {
        if (t.count == kNoticeLines) return;
        t.lengths[t.count++] = 0;
    }
    for (const char* p = words; *p;) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        int length = static_cast<int>(end - p);
        if (length == 0) break;
        int& used = t.lengths[t.count - 1];
        if (used > 0 && used + 1 + length > width) {
            if (t.count == kNoticeLines) return;
            t.lengths[t.count++] = 0;
        }
        int& at = t.lengths[t.count - 1];
        if (at > 0) t.lines[t.count - 1][at++] = ' ';
        if (length > width - at) length = width - at;  // a word longer than the terminal is cut
        for (int i = 0; i < length && at < kNoticeWidth - 1; ++i) t.lines[t.count - 1][at++] = p[i] == '_' ? ' ' : p[i];
        p = end;
    }
}

void ComposeNotice(NoticeText& t) {
    char present[32];
    Writer size{present, 0, sizeof present - 1};
    PutNumber(size, static_cast<unsigned>(Renderer.terminal.columns));
    Put(size, "_x_");
    PutNumber(size, static_cast<unsigned>(Renderer.terminal.rows));
    Put(size, ".");
    present[size.used] = 0;
    char thisOne[48] = "this one is ";
    char thisIs[48] = "this is ";
    Writer a{thisOne, 12, sizeof thisOne - 1};
    Put(a, present);
    thisOne[a.used] = 0;
    Writer b{thisIs, 8, sizeof thisIs - 1};
    Put(b, present);
    thisIs[b.used] = 0;

    struct Wording {
        const char* needed;
        const char* present;
        bool twoParagraphs;
    };
    const Wording wordings[] = {
        {"tovaskel-apply needs a terminal of 80_x_24;", thisOne, true},
        {"tovaskel-apply needs 80_x_24;", thisIs, true},
        {"tovaskel-apply needs 80_x_24;", thisIs, false},
        {"needs 80_x_24;", thisIs, false},
    };
    int width = Renderer.terminal.columns > 1 ? Renderer.terminal.columns - 1 : 1;
    if (width > kNoticeWidth - 1) width = kNoticeWidth - 1;  // a line holds no more
    // A tmux pane one row short is most often a terminal of 24 rows less
    // tmux's status line: how to get the row comes after, where it fits.
    const bool rowShort =
        Renderer.terminal.tmuxPane && Renderer.terminal.rows == kRows - 2 && Renderer.terminal.columns >= kColumns;
    for (const Wording& wording : wordings) {
        t.count = 0;
        Wrap(t, wording.needed, width, true);
        Wrap(t, wording.present, width, wording.twoParagraphs);
        if (t.count > Renderer.terminal.rows) continue;
        if (rowShort) {
            NoticeText withTip = t;
            Wrap(withTip, "In tmux, set_-g_status_off gives the row; so does a terminal of 25 rows.", width, true);
            if (withTip.count <= Renderer.terminal.rows) t = withTip;
        }
        return;
    }
}

size_t PutNotice(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    if (Renderer.terminal.synchronizedUpdate) Put(w, kBeginSync);
    Put(w, "\x1b[0m\x1b[?25l\x1b[2J");
    NoticeText text;
    ComposeNotice(text);
    for (int i = 0; i < text.count && i < Renderer.terminal.rows; ++i) {
        PutCursorTo(w, 1, i + 1);
        for (int k = 0; k < text.lengths[i]; ++k) PutChar(w, text.lines[i][k]);
    }
    if (Renderer.terminal.synchronizedUpdate) Put(w, kEndSync);
    ForgetShown();
    Renderer.cursorVisible = 0;
    Renderer.noticeShown = true;
    return w.used;
}

// Where a frame is written before it is known which way is shorter.
char OrderScratch[kRenderBufferBytes];
char GroupScratch[kRenderBufferBytes];
// Frames smaller than this go out in screen order without trying colour order.
constexpr size_t kGroupFromBytes = 1024;

// How every cell should look in this frame, into FrameWanted; whether any
// cell blinks.
bool WantFrame(bool blinkVisible) {
    bool sawBlink = false;
    for (int row = 0; row < VisibleRows(); ++row) {
        for (int col = 0; col < kColumns; ++col) {
            bool blinks = false;
            FrameWanted[row][col] = Wanted(TheMachine.cells[row][col], blinkVisible, blinks);
            sawBlink |= blinks;
        }
        if (Renderer.terminal.drawsCursor && CursorOn() && row == TheMachine.cursorRow - 1) {
            const int col = TheMachine.cursorColumn - 1;
            FrameWanted[row][col] = WithDrawnCursor(TheMachine.cells[row][col], FrameWanted[row][col]);
        }
    }
    return sawBlink;
}

// What writing a frame changes in the renderer's idea of the terminal.
struct RenderState {
    Look shown[kRows][kColumns];
    uint32_t penFg, penBg;
    int penUnderline;
    int cursorX, cursorY, cursorVisible, cursorShape;
    uint32_t cursorColour;
};
RenderState Saved[2];
int SavedNext;

const RenderState& SaveState() {
    RenderState& s = Saved[SavedNext];
    SavedNext ^= 1;
    std::memcpy(s.shown, Renderer.shown, sizeof Renderer.shown);
    s.penFg = Renderer.penFg;
    s.penBg = Renderer.penBg;
    s.penUnderline = Renderer.penUnderline;
    s.cursorX = Renderer.cursorX;
    s.cursorY = Renderer.cursorY;
    s.cursorVisible = Renderer.cursorVisible;
    s.cursorShape = Renderer.cursorShape;
    s.cursorColour = Renderer.cursorColour;
    return s;
}

void RestoreState(const RenderState& s) {
    std::memcpy(Renderer.shown, s.shown, sizeof Renderer.shown);
    Renderer.penFg = s.penFg;
    Renderer.penBg = s.penBg;
    Renderer.penUnderline = s.penUnderline;
    Renderer.cursorX = s.cursorX;
    Renderer.cursorY = s.cursorY;
    Renderer.cursorVisible = s.cursorVisible;
    Renderer.cursorShape = s.cursorShape;
    Renderer.cursorColour = s.cursorColour;
}

// Whether the terminal repeats this glyph (REP).
bool Repeats(uint8_t glyph) {
    switch (Renderer.terminal.repeat) {
        case GlyphRepeat::None:
            return false;
        case GlyphRepeat::Ascii:
            return GlyphLength(glyph) == 1 && glyph >= 0x20 && glyph < 0x7F;
        case GlyphRepeat::All:
            return true;
    }
    return false;
}

// One cell, with `next` the cell that will be written after it where that
// is known; with REP, the same cell after it on the row too, as far as one
// still to be written.
void PaintCell(Writer& w, int row, int col, const Look* next = nullptr) {
    const Look& l = FrameWanted[row][col];
    const int x = Left() + col;
    MoveTo(w, x, Top() + row, row, FrameWanted[row]);
    PutUnderline(w, l);
    PutColours(w, l.fg, l.bg, next);
    PutGlyph(w, l.glyph);
    Renderer.shown[row][col] = {l.glyph, Renderer.penFg, Renderer.penBg, l.underline};
    // In the last column the cursor stays put; where exactly depends on the
    // terminal.
    Renderer.cursorX = x < Renderer.terminal.columns ? x + 1 : 0;
    if (!Repeats(l.glyph)) return;
    int last = col;
    for (int c = col + 1; c < kColumns; ++c) {
        const Look& m = FrameWanted[row][c];
        if (m.glyph != l.glyph || !Matches(m.fg, Renderer.penFg) || !Matches(m.bg, Renderer.penBg) ||
            m.underline != l.underline)
            break;
        if (!SameLook(m, Renderer.shown[row][c])) last = c;
    }
    const int n = last - col;
    if (n == 0 || CsiMoveBytes(n) >= n * GlyphLength(l.glyph)) return;
    PutCsiMove(w, n, 'b');  // REP
    for (int c = col + 1; c <= last; ++c) Renderer.shown[row][c] = Renderer.shown[row][col];
    Renderer.cursorX = x + n < Renderer.terminal.columns ? x + n + 1 : 0;
}

bool RoomForCell(const Writer& w) { return w.capacity - w.used >= kCellWorstBytes + kTrailerBytes; }

// Cells counted in screen order, row by row: cell `at` is row at / 80,
// column at % 80 (0-based). The searches below run over every cell of every
// frame, so they are kept small and out of the fuzzers' tracing.
const Look& WantedAt(int at) { return FrameWanted[at / kColumns][at % kColumns]; }
const Look& ShownAt(int at) { return Renderer.shown[at / kColumns][at % kColumns]; }

// The first cell from `at` on that the terminal does not show as wanted;
// `end` when there is none.
int NextToPaint(int at, int end) {
    while (at < end && SameLook(WantedAt(at), ShownAt(at))) ++at;
    return at;
}

// The same, among the cells whose colours are the pen's.
int NextInPen(int at, int end) {
    for (; at < end; ++at) {
        const Look& l = WantedAt(at);
        if (Matches(l.fg, Renderer.penFg) && Matches(l.bg, Renderer.penBg) && !SameLook(l, ShownAt(at))) break;
    }
    return at;
}

// Every cell that differs from what the terminal shows, in screen order; false
// when the buffer ran out first (what was written is a complete part).
bool PaintInScreenOrder(Writer& w) {
    const int end = VisibleRows() * kColumns;
    for (int at = NextToPaint(0, end); at < end; at = NextToPaint(at + 1, end)) {
        if (!RoomForCell(w)) return false;
        // The next cell to write, for a colour this one does not show.
        const int next = NextToPaint(at + 1, end);
        PaintCell(w, at / kColumns, at % kColumns, next < end ? &WantedAt(next) : nullptr);
    }
    PutCursor(w);
    return true;
}

// The same cells colour by colour: the first cell still to write sets the
// colours, then every later cell that may show in them is written, with
// cursor moves between; and again until none is left.
bool PaintByColour(Writer& w) {
    const int end = VisibleRows() * kColumns;
    for (int first = NextToPaint(0, end); first < end; first = NextToPaint(first, end)) {
        const Look& lead = WantedAt(first);
        if (!RoomForCell(w)) return false;
        PutColours(w, lead.fg, lead.bg);
        for (int at = NextInPen(first, end); at < end; at = NextInPen(at + 1, end)) {
            if (!RoomForCell(w)) return false;
            PaintCell(w, at / kColumns, at % kColumns);
        }
    }
    PutCursor(w);
    return true;
}

}  // namespace

void RenderReset(const RenderTerminal& terminal) {
    Renderer = {};
    Renderer.terminal = terminal;
    ForgetShown();
}

const RenderTerminal& RenderedTerminal() { return Renderer.terminal; }

void RenderResize(int columns, int rows) {
    Renderer.terminal.columns = columns;
    Renderer.terminal.rows = rows;
    ForgetShown();
    Renderer.noticeShown = false;
}

void RenderForget() {
    ForgetShown();
    Renderer.noticeShown = false;
}

size_t RenderEnter(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    // The alternate screen, no autowrap (the last column must never scroll),
    // the numeric keypad so that its keys send their digits, plain colours.
    // Whatever a terminal was left in, every mode the frames rely on is set:
    // replace mode (not insert), the cursor placed on the whole screen (not
    // in its scroll region), the whole screen as the scroll region, LF that
    // keeps the column (not new-line mode, in which it returns too), and the
    // ASCII set as G0, shifted in. A new terminal has them all, and the way
    // back leaves them so. A terminal of code page 437 (a BBS one) has no
    // sets to shift between, and may show SI as its glyph: it gets neither.
    Put(w, "\x1b[?1049h\x1b[?7l\x1b>\x1b[4l\x1b[?6l\x1b[r\x1b[20l");
    if (!Renderer.terminal.c1Glyphs) Put(w, "\x1b(B\x0f");
    Put(w, "\x1b[0m");
    ForgetShown();
    return w.used;
}

size_t RenderFrame(int64_t now, char* out, size_t capacity) {
    Renderer.pending = false;
    if (capacity < kRenderMinimumBytes) {
        Renderer.pending = true;
        return 0;
    }
    if (TooSmall()) return Renderer.noticeShown ? 0 : PutNotice(out, capacity);

    Writer w{out, 0, capacity};
    if (Renderer.terminal.synchronizedUpdate) Put(w, kBeginSync);
    const size_t emptyFrame = w.used;
    ComputeColours();

    if (!Renderer.cleared) {
        // Start from black everywhere: the border of a larger terminal stays
        // so, and black cells of the screen need nothing more.
        Put(w, "\x1b[0m");
        ForgetPen();
        PutColours(w, kAnyColour, BlackWire());
        Put(w, "\x1b[2J");
        if (Renderer.terminal.backgroundErase)
            for (auto& row : Renderer.shown)
                for (Look& l : row) l = {' ', kUnknownColour, Renderer.penBg};
        Renderer.cleared = true;
    }

    const bool sawBlink = WantFrame(RenderBlinkVisible(now));

    // A large frame is written both ways, cell by cell in screen order and
    // colour by colour, and the shorter goes out.
    const size_t room = w.capacity - w.used - kTrailerBytes - sizeof kEndSync;
    const RenderState before = SaveState();
    Writer inOrder{OrderScratch, 0, room < sizeof OrderScratch ? room : sizeof OrderScratch};
    const bool whole = PaintInScreenOrder(inOrder);
    if (whole && inOrder.used >= kGroupFromBytes && room >= kRenderBufferBytes / 2) {
        const RenderState afterInOrder = SaveState();
        RestoreState(before);
        Writer byColour{GroupScratch, 0, sizeof GroupScratch};
        const bool shorter = PaintByColour(byColour) && byColour.used < inOrder.used;
        if (!shorter) RestoreState(afterInOrder);
        PutBytes(w, shorter ? byColour : inOrder);
    } else {
        PutBytes(w, inOrder);
        Renderer.pending = !whole;
    }
    Renderer.blinkOnScreen = sawBlink;

    if (w.used == emptyFrame) return 0;
    if (Renderer.terminal.synchronizedUpdate) Put(w, kEndSync);
    return w.used;
}

bool RenderPending() { return Renderer.pending; }

bool RenderTooSmall() { return TooSmall(); }

bool RenderShowsBlink() { return Renderer.blinkOnScreen; }

bool RenderBlinkVisible(int64_t now) { return now < 0 || (now / pc::kBlinkPhaseMs) % 2 == 0; }

int64_t RenderNextBlinkTurn(int64_t now) { return (now < 0 ? 0 : now / pc::kBlinkPhaseMs + 1) * pc::kBlinkPhaseMs; }

size_t RenderLeave(char* out, size_t capacity, bool frameCutShort) {
    Writer w{out, 0, capacity};
    // The end of a frame whose bytes were cut short, then plain colours, the
    // terminal's own cursor shape, the cursor on, autowrap, the normal screen.
    if (frameCutShort && Renderer.terminal.synchronizedUpdate) Put(w, kEndSync);
    Put(w, "\x1b[0m");
    if (Renderer.terminal.cursor == CursorControl::Decscusr && Renderer.terminal.cursorStyle >= 0) {
        Put(w, "\x1b[");
        PutNumber(w, static_cast<unsigned>(Renderer.terminal.cursorStyle));
        Put(w, " q");
    } else if (Renderer.terminal.cursor == CursorControl::Decscusr) {
        Put(w, Renderer.terminal.cursorReset);
    }
    if (Renderer.terminal.cursor == CursorControl::LinuxConsole) Put(w, "\x1b[?0c");
    if (Renderer.terminal.cursorColour) {
        Put(w, "\x1b]112\x1b\\\x1b]12;");
        Put(w, Renderer.terminal.cursorColourWas);
        Put(w, "\x1b\\");
    }
    Put(w, "\x1b[?25h\x1b[?7h\x1b[?1049l");
    ForgetShown();
    return w.used;
}

void RenderNoteStartScreen() {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) Renderer.startCells[row][col] = TheMachine.cells[row][col];
}

bool RenderScreenChangedSinceStart() {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            const pc::Cell& a = Renderer.startCells[row][col];
            const pc::Cell& b = TheMachine.cells[row][col];
            if (a.character != b.character || a.attribute != b.attribute) return true;
        }
    return false;
}

size_t RenderPrintScreen(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    ComputeColours();
    const uint32_t black = BlackWire();
    const int columns = Renderer.terminal.columns;
    const int width = columns > 0 && columns < kColumns ? columns : kColumns;
    Look looks[kRows][kColumns];
    int lastRow = -1;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < width; ++col) {
            bool blinks = false;
            looks[row][col] = Wanted(TheMachine.cells[row][col], true, blinks);
            const Look& l = looks[row][col];
            if (!(l.glyph == ' ' && l.bg == black)) lastRow = row;
        }
    // Every row down to the last that shows something, whole: on a light
    // terminal the screen stays one block, with plain colours past its edge.
    Put(w, "\x1b[0m\r");
    ForgetPen();
    for (int row = 0; row <= lastRow; ++row) {
        for (int col = 0; col < width; ++col) {
            if (w.capacity - w.used < kCellWorstBytes) return w.used;
            const Look& l = looks[row][col];
            PutColours(w, l.fg, l.bg);
            PutGlyph(w, l.glyph);
        }
        Put(w, "\x1b[0m\r\n");
        ForgetPen();
    }
    return w.used;
}
