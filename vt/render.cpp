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

// Module state
RenderTerminal Terminal;
Look Shown[kRows][kColumns];  // what the terminal shows of the 80x25 screen
bool Cleared;                 // the terminal was cleared to black since the last reset
bool NoticeShown;             // the terminal is too small and says so
bool Pending;                 // the last frame did not fit its buffer
bool BlinkOnScreen;
uint32_t PenFg, PenBg;        // the terminal's current colours
int PenUnderline;             // a drawn cursor's underline: on (1), off (0), unknown (-1)
int CursorX, CursorY;         // the terminal's cursor, 1-based; 0 when not known
int CursorVisible;            // -1 when not known
int CursorShape;              // the shape last sent; -1 when not known
uint32_t CursorColour;        // the cursor colour last sent
pc::Cell StartCells[kRows][kColumns];

// Per frame: the colour that each text colour goes out as, and how every
// cell should look.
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
    switch (Terminal.colours) {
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
bool UnderlineMatches(const Look& l) { return !Terminal.drawsCursor || (l.underline ? 1 : 0) == PenUnderline; }

void PutUnderline(Writer& w, const Look& l) {
    if (UnderlineMatches(l)) return;
    Put(w, l.underline ? "\x1b[4m" : "\x1b[24m");
    PenUnderline = l.underline ? 1 : 0;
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
        TextWireBack[i] = Terminal.colours == ColourDepth::AnsiBbs ? static_cast<uint32_t>(NearestAnsi16(pc::TextColourRgb(i), false))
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
    if (Terminal.utf8) {
        const Utf8Glyph& g = Cp437Utf8(code);
        for (int i = 0; i < g.length; ++i) PutChar(w, g.bytes[i]);
        return;
    }
    if (code < 0x20)
        PutChar(w, kLowStandIns[code]);
    else if (code == 0x7F)
        PutChar(w, '^');
    else if (code >= 0x80 && code < 0xA0 && !Terminal.c1Glyphs)
        PutChar(w, kC1StandIns[code - 0x80]);
    else
        PutChar(w, static_cast<char>(code));
}

int GlyphLength(uint8_t code) { return Terminal.utf8 ? Cp437Utf8(code).length : 1; }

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
    switch (Terminal.colours) {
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
    bool setFg = fg != kAnyColour && fg != PenFg;
    bool setBg = bg != kAnyColour && bg != PenBg;
    if (!setFg && !setBg) return;
    if (next) {
        const uint32_t penFg = setFg ? fg : PenFg;
        const uint32_t penBg = setBg ? bg : PenBg;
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
    if (Terminal.colours == ColourDepth::AnsiBbs && setFg && fg < 8 && (PenFg == kUnknownColour || PenFg >= 8)) {
        Put(w, "0;");
        if (bg == kAnyColour) bg = PenBg;
        PenBg = kUnknownColour;
        setBg = bg != kUnknownColour;
    }
    if (setFg) PutSgrColour(w, fg, false);
    if (setFg && setBg) PutChar(w, ';');
    if (setBg) PutSgrColour(w, bg, true);
    PutChar(w, 'm');
    if (setFg) PenFg = fg;
    if (setBg) PenBg = bg;
}

void ForgetPen() {
    PenFg = kUnknownColour;
    PenBg = kUnknownColour;
    PenUnderline = -1;
}

void ForgetShown() {
    for (auto& row : Shown)
        for (Look& l : row) l = {0, kUnknownColour, kUnknownColour};
    Cleared = false;
    ForgetPen();
    CursorX = CursorY = 0;
    CursorVisible = -1;
    CursorShape = -1;
    CursorColour = kUnknownColour;
}

// Whether the terminal's cursor style may be changed: only where it can be
// put back as it was.
bool ShapesCursor() { return Terminal.cursorStyle >= 0 || Terminal.cursorReset[0] != 0; }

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
    CursorX = x;
    CursorY = y;
}

// A terminal of one row fewer than the screen (80 x 24, the usual default)
// shows rows 1 to 24: row 25 is blank on every stored screen and under the
// scrolling message, and what passes through it leaves the picture a row
// earlier. A larger terminal shows the screen centred.
int VisibleRows() { return Terminal.rows < kRows ? kRows - 1 : kRows; }

bool TooSmall() { return Terminal.columns < kColumns || Terminal.rows < kRows - 1; }
int Left() { return (Terminal.columns - kColumns) / 2 + 1; }
int Top() { return Terminal.rows < kRows ? 1 : (Terminal.rows - kRows) / 2 + 1; }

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

bool FullMoves() { return Terminal.cursor != CursorControl::None; }

// The cells of the screen row `row` from terminal column `from` up to x,
// written again in the current colours, look as the frame wants them.
bool Rewritable(int from, int x, const Look* wanted) {
    if (from < Left()) return false;
    for (int c = from - Left(); c < x - Left(); ++c) {
        const Look& l = wanted[c];
        if (!Matches(l.fg, PenFg) || !Matches(l.bg, PenBg) || !UnderlineMatches(l)) return false;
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
    if (CursorX == x && CursorY == y) return;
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
    if (CursorY > 0) {
        const int dy = y - CursorY;
        const bool full = FullMoves();
        // The column kept.
        if (dy == 0) consider(0, Vertical::None, CursorX);
        if (dy > 0) {
            consider(dy, Vertical::LineFeeds, CursorX);
            consider(CsiMoveBytes(dy), Vertical::Down, CursorX);
        }
        if (dy < 0) {
            if (full) consider(-2 * dy, Vertical::ReverseIndexes, CursorX);
            consider(CsiMoveBytes(-dy), Vertical::Up, CursorX);
        }
        if (dy != 0 && full) consider(CsiPlaceBytes(y), Vertical::Row, CursorX);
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
    const int dy = y - CursorY;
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
    const int from = toFirst ? 1 : CursorX;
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
                Shown[row][c] = {wanted[c].glyph, PenFg, PenBg, wanted[c].underline};
            }
            break;
        case Along::Backspaces:
            for (int i = 0; i < from - x; ++i) PutChar(w, '\b');
            break;
        case Along::Back:
            PutCsiMove(w, from - x, 'D');  // CUB
            break;
    }
    CursorX = x;
    CursorY = y;
}

// The terminal's cursor follows the machine's: position, shape, on or off.
void PutCursor(Writer& w) {
    const uint8_t first = TheMachine.cursorStart & 0x1F;
    // The cursor of a row the terminal does not show is hidden with it; a
    // cursor drawn into its cell needs the terminal's own out of the way.
    const bool visible = CursorOn() && !Terminal.drawsCursor;
    if (!visible) {
        if (CursorVisible != 0) Put(w, "\x1b[?25l");
        CursorVisible = 0;
        return;
    }
    const int x = Left() + TheMachine.cursorColumn - 1;
    const int y = Top() + TheMachine.cursorRow - 1;
    MoveTo(w, x, y, TheMachine.cursorRow - 1, FrameWanted[TheMachine.cursorRow - 1]);
    // An underline when only the lowest scan lines are lit, a block otherwise.
    const bool underline = first >= 5;
    switch (Terminal.cursor) {
        case CursorControl::Decscusr: {
            if (!ShapesCursor()) break;
            const int shape = underline ? 3 : 1;  // blinking, as the VGA's cursor
            if (CursorShape != shape) {
                Put(w, "\x1b[");
                PutNumber(w, static_cast<unsigned>(shape));
                Put(w, " q");
            }
            CursorShape = shape;
            break;
        }
        case CursorControl::LinuxConsole: {
            const int shape = underline ? 2 : 6;
            if (CursorShape != shape) {
                Put(w, "\x1b[?");
                PutNumber(w, static_cast<unsigned>(shape));
                PutChar(w, 'c');
            }
            CursorShape = shape;
            break;
        }
        case CursorControl::None:
            break;
    }
    if (Terminal.cursorColour) {
        // The VGA draws the cursor in the foreground colour of its cell.
        const uint8_t a = TheMachine.cells[TheMachine.cursorRow - 1][TheMachine.cursorColumn - 1].attribute;
        const uint32_t rgb = pc::TextColourRgb(a & 0x0F);
        if (CursorColour != rgb) {
            Put(w, "\x1b]12;#");
            PutHex2(w, rgb >> 16);
            PutHex2(w, rgb >> 8);
            PutHex2(w, rgb);
            Put(w, "\x1b\\");
        }
        CursorColour = rgb;
    }
    if (CursorVisible != 1) Put(w, "\x1b[?25h");
    CursorVisible = 1;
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
    PutNumber(size, static_cast<unsigned>(Terminal.columns));
    Put(size, "_x_");
    PutNumber(size, static_cast<unsigned>(Terminal.rows));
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
    int width = Terminal.columns > 1 ? Terminal.columns - 1 : 1;
    if (width > kNoticeWidth - 1) width = kNoticeWidth - 1;  // a line holds no more
    // A tmux pane one row short is most often a terminal of 24 rows less
    // tmux's status line: how to get the row comes after, where it fits.
    const bool rowShort = Terminal.tmuxPane && Terminal.rows == kRows - 2 && Terminal.columns >= kColumns;
    for (const Wording& wording : wordings) {
        t.count = 0;
        Wrap(t, wording.needed, width, true);
        Wrap(t, wording.present, width, wording.twoParagraphs);
        if (t.count > Terminal.rows) continue;
        if (rowShort) {
            NoticeText withTip = t;
            Wrap(withTip, "In tmux, set_-g_status_off gives the row; so does a terminal of 25 rows.", width, true);
            if (withTip.count <= Terminal.rows) t = withTip;
        }
        return;
    }
}

size_t PutNotice(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    if (Terminal.synchronizedUpdate) Put(w, kBeginSync);
    Put(w, "\x1b[0m\x1b[?25l\x1b[2J");
    NoticeText text;
    ComposeNotice(text);
    for (int i = 0; i < text.count && i < Terminal.rows; ++i) {
        PutCursorTo(w, 1, i + 1);
        for (int k = 0; k < text.lengths[i]; ++k) PutChar(w, text.lines[i][k]);
    }
    if (Terminal.synchronizedUpdate) Put(w, kEndSync);
    ForgetShown();
    CursorVisible = 0;
    NoticeShown = true;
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
        if (Terminal.drawsCursor && CursorOn() && row == TheMachine.cursorRow - 1) {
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
    std::memcpy(s.shown, Shown, sizeof Shown);
    s.penFg = PenFg;
    s.penBg = PenBg;
    s.penUnderline = PenUnderline;
    s.cursorX = CursorX;
    s.cursorY = CursorY;
    s.cursorVisible = CursorVisible;
    s.cursorShape = CursorShape;
    s.cursorColour = CursorColour;
    return s;
}

void RestoreState(const RenderState& s) {
    std::memcpy(Shown, s.shown, sizeof Shown);
    PenFg = s.penFg;
    PenBg = s.penBg;
    PenUnderline = s.penUnderline;
    CursorX = s.cursorX;
    CursorY = s.cursorY;
    CursorVisible = s.cursorVisible;
    CursorShape = s.cursorShape;
    CursorColour = s.cursorColour;
}

// Whether the terminal repeats this glyph (REP).
bool Repeats(uint8_t glyph) {
    switch (Terminal.repeat) {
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
    Shown[row][col] = {l.glyph, PenFg, PenBg, l.underline};
    // In the last column the cursor stays put; where exactly depends on the
    // terminal.
    CursorX = x < Terminal.columns ? x + 1 : 0;
    if (!Repeats(l.glyph)) return;
    int last = col;
    for (int c = col + 1; c < kColumns; ++c) {
        const Look& m = FrameWanted[row][c];
        if (m.glyph != l.glyph || !Matches(m.fg, PenFg) || !Matches(m.bg, PenBg) || m.underline != l.underline) break;
        if (!SameLook(m, Shown[row][c])) last = c;
    }
    const int n = last - col;
    if (n == 0 || CsiMoveBytes(n) >= n * GlyphLength(l.glyph)) return;
    PutCsiMove(w, n, 'b');  // REP
    for (int c = col + 1; c <= last; ++c) Shown[row][c] = Shown[row][col];
    CursorX = x + n < Terminal.columns ? x + n + 1 : 0;
}

bool RoomForCell(const Writer& w) { return w.capacity - w.used >= kCellWorstBytes + kTrailerBytes; }

// Cells counted in screen order, row by row: cell `at` is row at / 80,
// column at % 80 (0-based). The searches below run over every cell of every
// frame, so they are kept small and out of the fuzzers' tracing.
const Look& WantedAt(int at) { return FrameWanted[at / kColumns][at % kColumns]; }
const Look& ShownAt(int at) { return Shown[at / kColumns][at % kColumns]; }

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
        if (Matches(l.fg, PenFg) && Matches(l.bg, PenBg) && !SameLook(l, ShownAt(at))) break;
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
    Terminal = terminal;
    ForgetShown();
    NoticeShown = false;
    Pending = false;
    BlinkOnScreen = false;
}

const RenderTerminal& RenderedTerminal() { return Terminal; }

void RenderResize(int columns, int rows) {
    Terminal.columns = columns;
    Terminal.rows = rows;
    ForgetShown();
    NoticeShown = false;
}

void RenderForget() {
    ForgetShown();
    NoticeShown = false;
}

size_t RenderEnter(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    // The alternate screen, no autowrap (the last column must never scroll),
    // the numeric keypad so that its keys send their digits, plain colours.
    // Whatever a terminal was left in, every mode the frames rely on is set:
    // replace mode (not insert), the cursor placed on the whole screen (not
    // in its scroll region), the whole screen as the scroll region, and the
    // ASCII set as G0, shifted in. A new terminal has them all, and the way
    // back leaves them so.
    Put(w, "\x1b[?1049h\x1b[?7l\x1b>\x1b[4l\x1b[?6l\x1b[r\x1b(B\x0f\x1b[0m");
    ForgetShown();
    return w.used;
}

size_t RenderFrame(int64_t now, char* out, size_t capacity) {
    Pending = false;
    if (capacity < kRenderMinimumBytes) {
        Pending = true;
        return 0;
    }
    if (TooSmall()) return NoticeShown ? 0 : PutNotice(out, capacity);

    Writer w{out, 0, capacity};
    if (Terminal.synchronizedUpdate) Put(w, kBeginSync);
    const size_t emptyFrame = w.used;
    ComputeColours();

    if (!Cleared) {
        // Start from black everywhere: the border of a larger terminal stays
        // so, and black cells of the screen need nothing more.
        Put(w, "\x1b[0m");
        ForgetPen();
        PutColours(w, kAnyColour, BlackWire());
        Put(w, "\x1b[2J");
        if (Terminal.backgroundErase)
            for (auto& row : Shown)
                for (Look& l : row) l = {' ', kUnknownColour, PenBg};
        Cleared = true;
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
        Pending = !whole;
    }
    BlinkOnScreen = sawBlink;

    if (w.used == emptyFrame) return 0;
    if (Terminal.synchronizedUpdate) Put(w, kEndSync);
    return w.used;
}

bool RenderPending() { return Pending; }

bool RenderTooSmall() { return TooSmall(); }

bool RenderShowsBlink() { return BlinkOnScreen; }

bool RenderBlinkVisible(int64_t now) { return now < 0 || (now / pc::kBlinkPhaseMs) % 2 == 0; }

int64_t RenderNextBlinkTurn(int64_t now) { return (now < 0 ? 0 : now / pc::kBlinkPhaseMs + 1) * pc::kBlinkPhaseMs; }

size_t RenderLeave(char* out, size_t capacity, bool frameCutShort) {
    Writer w{out, 0, capacity};
    // The end of a frame whose bytes were cut short, then plain colours, the
    // terminal's own cursor shape, the cursor on, autowrap, the normal screen.
    if (frameCutShort && Terminal.synchronizedUpdate) Put(w, kEndSync);
    Put(w, "\x1b[0m");
    if (Terminal.cursor == CursorControl::Decscusr && Terminal.cursorStyle >= 0) {
        Put(w, "\x1b[");
        PutNumber(w, static_cast<unsigned>(Terminal.cursorStyle));
        Put(w, " q");
    } else if (Terminal.cursor == CursorControl::Decscusr) {
        Put(w, Terminal.cursorReset);
    }
    if (Terminal.cursor == CursorControl::LinuxConsole) Put(w, "\x1b[?0c");
    if (Terminal.cursorColour) {
        Put(w, "\x1b]112\x1b\\\x1b]12;");
        Put(w, Terminal.cursorColourWas);
        Put(w, "\x1b\\");
    }
    Put(w, "\x1b[?25h\x1b[?7h\x1b[?1049l");
    ForgetShown();
    return w.used;
}

void RenderNoteStartScreen() {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) StartCells[row][col] = TheMachine.cells[row][col];
}

bool RenderScreenChangedSinceStart() {
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            const pc::Cell& a = StartCells[row][col];
            const pc::Cell& b = TheMachine.cells[row][col];
            if (a.character != b.character || a.attribute != b.attribute) return true;
        }
    return false;
}

size_t RenderPrintScreen(char* out, size_t capacity) {
    Writer w{out, 0, capacity};
    ComputeColours();
    const uint32_t black = BlackWire();
    const int width = Terminal.columns > 0 && Terminal.columns < kColumns ? Terminal.columns : kColumns;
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
