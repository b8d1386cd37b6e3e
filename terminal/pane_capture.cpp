#include "terminal/pane_capture.h"

#include "platform/cp437.h"
#include "platform/pc.h"
#include "vt/colour.h"

namespace {

constexpr uint8_t kBlank = 0x07;  // light grey on black
constexpr uint8_t kLacking = '?';

struct Range {
    uint32_t first;
    uint32_t last;
};

// Characters that take two cells in a terminal: the East Asian wide and
// full-width ones and the emoji shown as pictures.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Characters that take no cell of their own: tmux keeps them with the
// character before them.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF},
    {0xE0000, 0xE0FFF},
};

// Each table is searched by halves, so it must stay in order, its ranges apart.
template <size_t N>
constexpr bool InOrder(const Range (&table)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (table[i].first > table[i].last || (i > 0 && table[i - 1].last >= table[i].first)) return false;
    return true;
}
static_assert(InOrder(kWide) && InOrder(kZeroWidth), "the width tables are in order and apart");

template <size_t N>
bool In(const Range (&table)[N], uint32_t u) {
    size_t low = 0, high = N;  // the range holding u, if any, is in [low, high)
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (u < table[mid].first)
            high = mid;
        else if (u > table[mid].last)
            low = mid + 1;
        else
            return true;
    }
    return false;
}

// A colour as an SGR sequence leaves it.
struct Colour {
    enum Kind : uint8_t { Default, Indexed, Rgb } kind = Default;
    uint32_t value = 0;  // a palette index (0-255) or 24-bit RGB
};

struct Rendition {
    Colour fg, bg;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

uint32_t ColourRgb(const Colour& c, bool foreground, bool bold) {
    switch (c.kind) {
        case Colour::Default:
            return kModeThreeColours[foreground ? (bold ? 15 : 7) : 0];
        case Colour::Indexed:
            if (c.value < 8) return kModeThreeColours[pc::PcColourOfAnsi(static_cast<int>(c.value)) + (foreground && bold ? 8 : 0)];
            if (c.value < 16) return kModeThreeColours[pc::PcColourOfAnsi(static_cast<int>(c.value)) + 8];
            return Xterm256Rgb(static_cast<int>(c.value));
        case Colour::Rgb:
            return c.value;
    }
    return 0;
}

uint8_t Attribute(const Rendition& r) {
    uint32_t text = ColourRgb(r.fg, true, r.bold);
    uint32_t back = ColourRgb(r.bg, false, false);
    if (r.reverse) {
        const uint32_t t = text;
        text = back;
        back = t;
    }
    // With blink enabled the VGA has only the eight dark colours behind text.
    const int fg = NearestAnsi16(text, true);
    const int bg = NearestAnsi16(back, false);
    return static_cast<uint8_t>(fg | bg << 4 | (r.blink ? 0x80 : 0));
}

// The parameters of one control sequence: groups split by ';', each of
// numbers split by ':' (-1 for an empty one).
constexpr int kMaxGroups = 32;
constexpr int kMaxParts = 6;
struct Parameters {
    int part[kMaxGroups][kMaxParts];
    int parts[kMaxGroups];
    int groups;
};

void ReadParameters(const char* p, const char* end, Parameters& out) {
    out.groups = 1;
    out.parts[0] = 1;
    out.part[0][0] = -1;
    for (; p < end; ++p) {
        int& g = out.groups;
        if (*p == ';') {
            if (g == kMaxGroups) return;
            out.parts[g] = 1;
            out.part[g][0] = -1;
            ++g;
        } else if (*p == ':') {
            int& n = out.parts[g - 1];
            if (n < kMaxParts) out.part[g - 1][n++] = -1;
        } else if (*p >= '0' && *p <= '9') {
            int& v = out.part[g - 1][out.parts[g - 1] - 1];
            if (v < 0) v = 0;
            if (v < 100000) v = v * 10 + (*p - '0');
        }
    }
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The colour of SGR 38, 48 or 58 from numbers (after the 38), in either the
// ';' or the ':' form; *used is how many of them it took.
Colour ExtendedColour(const int* n, int count, bool colonForm, int* used) {
    Colour c;
    *used = count;
    if (count < 1) return c;
    if (n[0] == 5 && count >= 2) {
        *used = 2;
        c.kind = Colour::Indexed;
        c.value = static_cast<uint32_t>(Clamp255(n[1]));
    } else if (n[0] == 2) {
        // The ':' form may carry a colour space before the three values.
        const int skip = colonForm && count >= 5 ? 1 : 0;
        if (count < 4 + skip) return c;
        *used = 4 + skip;
        c.kind = Colour::Rgb;
        c.value = static_cast<uint32_t>(Clamp255(n[1 + skip]) << 16 | Clamp255(n[2 + skip]) << 8 |
                                        Clamp255(n[3 + skip]));
    } else {
        *used = 1;
    }
    return c;
}

void ApplySgr(const Parameters& p, Rendition& r) {
    for (int g = 0; g < p.groups; ++g) {
        const int code = p.part[g][0] < 0 ? 0 : p.part[g][0];
        if (code == 38 || code == 48 || code == 58) {
            Colour c;
            if (p.parts[g] > 1) {
                int used;
                c = ExtendedColour(&p.part[g][1], p.parts[g] - 1, true, &used);
            } else {
                // The numbers follow as groups of their own.
                int n[4];
                int count = 0;
                for (int k = g + 1; k < p.groups && count < 4; ++k) n[count++] = p.part[k][0];
                int used;
                c = ExtendedColour(n, count, false, &used);
                g += used;
            }
            if (code == 38) r.fg = c;
            if (code == 48) r.bg = c;
            continue;  // 58, the underline's colour, is not shown
        }
        if (code == 0) {
            r = Rendition{};
        } else if (code == 1) {
            r.bold = true;
        } else if (code == 22) {
            r.bold = false;
        } else if (code == 5 || code == 6) {
            r.blink = true;
        } else if (code == 25) {
            r.blink = false;
        } else if (code == 7) {
            r.reverse = true;
        } else if (code == 27) {
            r.reverse = false;
        } else if (code >= 30 && code <= 37) {
            r.fg = {Colour::Indexed, static_cast<uint32_t>(code - 30)};
        } else if (code == 39) {
            r.fg = {};
        } else if (code >= 40 && code <= 47) {
            r.bg = {Colour::Indexed, static_cast<uint32_t>(code - 40)};
        } else if (code == 49) {
            r.bg = {};
        } else if (code >= 90 && code <= 97) {
            r.fg = {Colour::Indexed, static_cast<uint32_t>(code - 90 + 8)};
        } else if (code >= 100 && code <= 107) {
            r.bg = {Colour::Indexed, static_cast<uint32_t>(code - 100 + 8)};
        }
        // Everything else (dim, italics, underline, strike-through...) has no
        // place in a PC attribute.
    }
}

// Where the bytes of a control sequence, a string or an escape end.
const unsigned char* SkipString(const unsigned char* p, const unsigned char* end) {
    // OSC, DCS, APC, PM and SOS run to BEL or ST (ESC \).
    for (; p < end; ++p) {
        if (*p == 0x07) return p + 1;
        if (*p == 0x1B && p + 1 < end && p[1] == '\\') return p + 2;
    }
    return end;
}

struct Placer {
    PaneScreen& screen;
    int columns;    // the pane's width
    int left, top;  // the pane cell of the screen's (1, 1), 0-based
    int x, y;       // the pane cell the next character goes to

    void Put(uint8_t character, uint8_t attribute) {
        const int column = x - left + 1;
        const int row = y - top + 1;
        if (x < columns && column >= 1 && column <= pc::kColumns && row >= 1 && row <= pc::kRows)
            screen.cells[row - 1][column - 1] = {character, attribute};
        ++x;
    }
};

int Offset(int paneSize, int screenSize) { return paneSize > screenSize ? (paneSize - screenSize) / 2 : 0; }

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

bool ReadNumber(const char*& p, const char* end, int& value) {
    if (p == end || *p < '0' || *p > '9') return false;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (value > 1000000) return false;
        value = value * 10 + (*p++ - '0');
    }
    return true;
}

}  // namespace

bool ParsePaneCapture(const char* text, size_t length, int paneColumns, int paneRows, int cursorX, int cursorY,
                      PaneScreen& screen) {
    if (paneColumns < 1 || paneRows < 1 || cursorX < 0 || cursorY < 0) return false;
    for (auto& row : screen.cells)
        for (pc::Cell& c : row) c = {' ', kBlank};
    Placer place{screen, paneColumns, Offset(paneColumns, pc::kColumns), Offset(paneRows, pc::kRows), 0, 0};
    screen.cursorColumn = Clamp(cursorX - place.left + 1, 1, pc::kColumns);
    screen.cursorRow = Clamp(cursorY - place.top + 1, 1, pc::kRows);

    // The rendition carries from one line to the next, as tmux writes only
    // what changes.
    Rendition rendition;
    uint8_t attribute = Attribute(rendition);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end && place.y < paneRows) {
        const unsigned char b = *p;
        if (b == '\n') {
            ++place.y;
            place.x = 0;
            ++p;
            continue;
        }
        if (b == 0x1B) {
            ++p;
            if (p == end) break;
            const unsigned char kind = *p++;
            if (kind == '[') {
                const unsigned char* start = p;
                while (p < end && (*p < 0x40 || *p > 0x7E)) ++p;
                if (p == end) break;
                // Only SGR without a private marker or intermediates changes anything.
                bool plain = true;
                for (const unsigned char* q = start; q < p; ++q) plain = plain && *q >= '0' && *q <= ';';
                if (*p == 'm' && plain) {
                    Parameters parameters;
                    ReadParameters(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p),
                                   parameters);
                    ApplySgr(parameters, rendition);
                    attribute = Attribute(rendition);
                }
                ++p;
            } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
                p = SkipString(p, end);
            }
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            ++p;  // no other control has a place in a capture
            continue;
        }
        uint32_t u;
        const int n = DecodeUtf8(p, static_cast<size_t>(end - p), u);
        if (n == 0) {
            ++p;
            place.Put(kLacking, attribute);  // not UTF-8: one '?' a byte
            continue;
        }
        p += n;
        if (In(kZeroWidth, u)) continue;
        if (In(kWide, u)) {
            place.Put(kLacking, attribute);
            place.Put(' ', attribute);
            continue;
        }
        const int code = UnicodeToCp437(u);
        place.Put(code < 0 ? kLacking : static_cast<uint8_t>(code), attribute);
    }
    return true;
}

bool ParsePaneReport(const char* text, size_t length, PaneScreen& screen) {
    const char* p = text;
    const char* end = text + length;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        if (!ReadNumber(p, end, numbers[i])) return false;
        if (p == end || *p != (i < 3 ? ' ' : '\n')) return false;
        ++p;
    }
    return ParsePaneCapture(p, static_cast<size_t>(end - p), numbers[2], numbers[3], numbers[0], numbers[1], screen);
}
