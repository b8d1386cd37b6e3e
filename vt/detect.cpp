#include "vt/detect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kLegacyMagic = 0432;    // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr int kColorsNumber = 13;     // index of "colors" among the numbers
constexpr int kBceBoolean = 28;       // index of "bce" among the booleans
constexpr size_t kTerminfoBytes = 16 * 1024;
constexpr int kDirectColours = 1 << 24;

// Terminals known to take 24-bit colour that do not always say so.
constexpr const char* kDirectTerminals[] = {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty", "contour"};
// Terminals that show code page 437 bytes 0x80-0x9F as glyphs.
constexpr const char* kCp437Terminals[] = {"syncterm", "ansi-bbs", "pcansi", "ansi"};

int Short(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int Long(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool StartsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool Equal(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

bool ReadFileInto(const char* path, unsigned char* buffer, size_t& length) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    length = 0;
    while (length < kTerminfoBytes) {
        const ssize_t n = read(fd, buffer + length, kTerminfoBytes - length);
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    close(fd);
    return length > 0;
}

// Tries dir/<first letter>/<term> and dir/<hex of first letter>/<term>.
bool TryDirectory(const char* dir, size_t dirLength, const char* term, unsigned char* buffer, size_t& length) {
    if (dirLength == 0) return false;
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%.*s/%c/%s", static_cast<int>(dirLength), dir, term[0], term);
    if (n > 0 && static_cast<size_t>(n) < sizeof path && ReadFileInto(path, buffer, length)) return true;
    const int m = std::snprintf(path, sizeof path, "%.*s/%02x/%s", static_cast<int>(dirLength), dir,
                                static_cast<unsigned char>(term[0]), term);
    return m > 0 && static_cast<size_t>(m) < sizeof path && ReadFileInto(path, buffer, length);
}

// The extended part of an entry: the string "Se", when it is plain (printable
// characters and ESC, and short).
void ReadCursorReset(const unsigned char* bytes, size_t length, size_t at, int numberBytes, TerminfoFacts& facts) {
    if (at % 2) ++at;
    if (at + 10 > length) return;
    const int booleans = Short(bytes + at);
    const int numbers = Short(bytes + at + 2);
    const int strings = Short(bytes + at + 4);
    const int tableSize = Short(bytes + at + 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0) return;
    at += 10 + static_cast<size_t>(booleans);
    if (at % 2) ++at;
    at += static_cast<size_t>(numbers * numberBytes);
    const size_t valueOffsets = at;
    const size_t nameOffsets = valueOffsets + 2 * static_cast<size_t>(strings);
    const size_t names = static_cast<size_t>(booleans + numbers + strings);
    const size_t table = nameOffsets + 2 * names;
    if (table + static_cast<size_t>(tableSize) > length) return;
    const unsigned char* text = bytes + table;
    const size_t textLength = static_cast<size_t>(tableSize);
    auto stringAt = [&](int offset, size_t& n) -> const unsigned char* {
        if (offset < 0 || static_cast<size_t>(offset) >= textLength) return nullptr;
        n = 0;
        while (static_cast<size_t>(offset) + n < textLength && text[offset + n]) ++n;
        return static_cast<size_t>(offset) + n < textLength ? text + offset : nullptr;
    };
    // The names come after the values, which lie one after another.
    size_t namesStart = 0;
    for (int i = 0; i < strings; ++i) {
        size_t n;
        if (stringAt(Short(bytes + valueOffsets + 2 * i), n)) namesStart += n + 1;
    }
    for (int i = 0; i < strings; ++i) {
        size_t n;
        const unsigned char* name =
            stringAt(static_cast<int>(namesStart) + Short(bytes + nameOffsets + 2 * (static_cast<size_t>(booleans + numbers) + i)), n);
        if (!name || n != 2 || name[0] != 'S' || name[1] != 'e') continue;
        const unsigned char* value = stringAt(Short(bytes + valueOffsets + 2 * i), n);
        if (!value || n == 0 || n >= sizeof facts.cursorReset) return;
        for (size_t k = 0; k < n; ++k)
            if (value[k] != 0x1B && (value[k] < 0x20 || value[k] > 0x7E)) return;
        std::memcpy(facts.cursorReset, value, n);
        facts.cursorReset[n] = 0;
        return;
    }
}

}  // namespace

bool LocaleSaysNoCharset(const char* lcAll, const char* lcCtype, const char* lang) {
    for (const char* name : {lcAll, lcCtype, lang}) {
        if (!name || !*name) continue;
        return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
    }
    return true;
}

TerminfoFacts ParseTerminfo(const unsigned char* bytes, size_t length) {
    TerminfoFacts facts;
    if (length < 12) return facts;
    const int magic = Short(bytes);
    if (magic != kLegacyMagic && magic != kExtendedMagic) return facts;
    const int numberBytes = magic == kExtendedMagic ? 4 : 2;
    const int namesSize = Short(bytes + 2);
    const int booleans = Short(bytes + 4);
    const int numbers = Short(bytes + 6);
    const int strings = Short(bytes + 8);
    const int tableSize = Short(bytes + 10);
    if (namesSize < 0 || booleans < 0 || numbers < 0) return facts;
    size_t at = 12 + static_cast<size_t>(namesSize);
    if (booleans > kBceBoolean && at + kBceBoolean < length) facts.bce = bytes[at + kBceBoolean] == 1;
    at += static_cast<size_t>(booleans);
    if (at % 2) ++at;  // numbers start on an even byte
    const size_t colorsAt = at + static_cast<size_t>(kColorsNumber * numberBytes);
    if (numbers > kColorsNumber && colorsAt + numberBytes <= length) {
        const int v = numberBytes == 4 ? Long(bytes + colorsAt) : Short(bytes + colorsAt);
        if (v >= 0) facts.colors = v;
    }
    facts.found = true;
    if (strings >= 0 && tableSize >= 0)
        ReadCursorReset(bytes, length,
                        at + static_cast<size_t>(numbers * numberBytes) + 2 * static_cast<size_t>(strings) +
                            static_cast<size_t>(tableSize),
                        numberBytes, facts);
    return facts;
}

TerminfoFacts ReadTerminfo(const TerminalEnvironment& env) {
    const char* term = env.term;
    if (!term || !*term || std::strchr(term, '/') || term[0] == '.') return {};
    static unsigned char buffer[kTerminfoBytes];
    size_t length = 0;
    bool found = false;
    if (env.terminfo) found = TryDirectory(env.terminfo, std::strlen(env.terminfo), term, buffer, length);
    if (!found && env.home) {
        char dir[512];
        const int n = std::snprintf(dir, sizeof dir, "%s/.terminfo", env.home);
        if (n > 0 && static_cast<size_t>(n) < sizeof dir) found = TryDirectory(dir, static_cast<size_t>(n), term, buffer, length);
    }
    for (const char* dirs = env.terminfoDirs; !found && dirs && *dirs;) {
        const char* colon = std::strchr(dirs, ':');
        const size_t n = colon ? static_cast<size_t>(colon - dirs) : std::strlen(dirs);
        found = TryDirectory(dirs, n, term, buffer, length);
        dirs = colon ? colon + 1 : dirs + n;
    }
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        if (!found) found = TryDirectory(dir, std::strlen(dir), term, buffer, length);
    return found ? ParseTerminfo(buffer, length) : TerminfoFacts{};
}

RenderTerminal DetectTerminal(const TerminalEnvironment& env, const TerminfoFacts& terminfo) {
    RenderTerminal t;
    t.tmuxPane = env.tmux;
    const char* term = env.term ? env.term : "";
    bool directByName = std::strstr(term, "-direct") != nullptr;
    for (const char* name : kDirectTerminals) directByName |= Equal(term, name);

    if (Equal(env.colorterm, "truecolor") || Equal(env.colorterm, "24bit") || directByName ||
        terminfo.colors >= kDirectColours)
        t.colours = ColourDepth::Direct;
    else if (terminfo.colors >= 256 || std::strstr(term, "256col"))
        t.colours = ColourDepth::Xterm256;
    else if (terminfo.found || StartsWith(term, "linux") || StartsWith(term, "syncterm") || Equal(term, "ansi"))
        t.colours = ColourDepth::Ansi16;
    else
        t.colours = ColourDepth::Xterm256;  // an unknown terminal of our days

    if (StartsWith(term, "linux"))
        t.cursor = CursorControl::LinuxConsole;
    else if (StartsWith(term, "syncterm"))
        t.cursor = CursorControl::None;
    else
        t.cursor = CursorControl::Decscusr;

    t.utf8 = env.utf8Locale;
    t.c1Glyphs = false;
    if (!t.utf8)
        for (const char* name : kCp437Terminals) t.c1Glyphs |= StartsWith(term, name);
    t.backgroundErase = terminfo.found ? terminfo.bce : true;
    if (t.cursor == CursorControl::Decscusr) std::memcpy(t.cursorReset, terminfo.cursorReset, sizeof t.cursorReset);
    t.drawsCursor = StartsWith(term, "rxvt");
    // Neither is taken on a name's word: only a terminal that shows them
    // when asked gets them.
    t.synchronizedUpdate = false;
    t.repeat = GlyphRepeat::None;
    t.cursorReset[sizeof t.cursorReset - 1] = 0;
    return t;
}

namespace {

// A 24-bit colour that no palette of 16 or 256 holds: read back as it was
// set, it shows that the terminal keeps 24-bit colours.
constexpr char kProbeColour[] = "\x1b[48;2;1;2;3m";
constexpr char kAskColour[] = "\x1bP$qm\x1b\\";          // DECRQSS for SGR
constexpr char kPlainColours[] = "\x1b[0m";
constexpr char kAskRgb[] = "\x1bP+q524742\x1b\\";        // XTGETTCAP "RGB"
constexpr char kAskTc[] = "\x1bP+q5463\x1b\\";           // XTGETTCAP "Tc"
constexpr char kAskCursorStyle[] = "\x1bP$q q\x1b\\";    // DECRQSS for DECSCUSR
constexpr char kAskCursorColour[] = "\x1b]12;?\x1b\\";   // OSC 12
constexpr char kAskSynchronized[] = "\x1b[?2026$p";     // DECRQM for synchronized update
// Which glyphs the terminal repeats, on the alternate screen so that nothing
// stays behind: from column 1 a glyph beyond ASCII and REP, a cursor position
// report, then an ASCII letter and REP, another report. A terminal that
// repeats every glyph reports columns 3 and 5; one that repeats only ASCII
// (tmux 3.3a) 2 and 4; one without REP 2 and 3. The glyph is the middle dot
// (U+00B7, c2 b7), whose bytes a terminal that is not UTF-8 shows as two
// glyphs of Latin-1: a block's (e2 96 88) hold two of its C1 controls there,
// and the last of them (HTS) would leave a tab stop at column 2 for the shell.
constexpr char kProbeRepeat[] =
    "\x1b[?1049h\r\xc2\xb7\x1b[b\x1b[6n"
    "x\x1b[b\x1b[6n\x1b[?1049l";
constexpr int kRepeatReports = 2;
constexpr char kAskAttributes[] = "\x1b[c";              // DA1
// The UTF-8 probe: the cursor kept (DECSC), its position asked (CPR), a
// box-drawing character whose UTF-8 bytes hold no control of Latin-1's that
// would swallow what follows (U+256C, e2 95 ac), the position asked again,
// and the cursor put back (DECRC) with what was written erased (EL).
constexpr char kUtf8ProbeStart[] = "\x1b" "7\x1b[6n\xe2\x95\xac\x1b[6n";
constexpr char kUtf8ProbeEnd[] = "\x1b" "8\x1b[K";
constexpr size_t kAnswerBytes = 256;

enum class Reading : uint8_t { Ground, Escape, Csi, String, StringEscape };
enum class Status : uint8_t { Colour, CursorStyle };  // what a DECRQSS answer is for

// The cursor position reports, in the order asked: the UTF-8 probe's two
// (asked first), then the REP probe's.
constexpr int kPositionsAsked = 2;

// What was asked, what has been told, and the answer being read; each
// AnswersAsk starts it over whole.
struct AskState {
    TerminalAnswers told;
    Reading reading = Reading::Ground;
    char stringKind = 0;  // 'P' (DCS) or ']' (OSC)
    char collected[kAnswerBytes] = {};
    size_t collectedLength = 0;
    bool collectedTooLong = false;
    Status statusAsked[2] = {};
    int statusAskedCount = 0;
    int statusAnswered = 0;
    int positionsExpected = 0;  // for the UTF-8 probe
    int positionsTold = 0;
    int positionRow[kPositionsAsked] = {}, positionColumn[kPositionsAsked] = {};
    int reportsAsked = 0;     // cursor position reports still to come for the REP probe
    int reportsAnswered = 0;
    uint8_t* keysOut = nullptr;
    size_t keysCount = 0;
    size_t keysCapacity = 0;
};

AskState Asking;

void Key(uint8_t b) {
    if (Asking.keysCount < Asking.keysCapacity) Asking.keysOut[Asking.keysCount++] = b;
}

void Collect(uint8_t b) {
    if (Asking.collectedLength < sizeof Asking.collected - 1)
        Asking.collected[Asking.collectedLength++] = static_cast<char>(b);
    else
        Asking.collectedTooLong = true;
}

// Whether an SGR string read back holds the probe colour as the background:
// 48;2;1;2;3, or with colons, with or without the colour space (48:2::1:2:3).
bool HoldsProbeColour(const char* sgr, size_t n) {
    constexpr int kMaxParts = 64;
    int parts[kMaxParts];
    int count = 0;
    size_t i = 0;
    while (i <= n && count < kMaxParts) {
        size_t j = i;
        int v = 0;
        bool empty = true;
        while (j < n && sgr[j] >= '0' && sgr[j] <= '9') {
            v = v * 10 + (sgr[j] - '0');
            if (v > 9999) v = 9999;
            empty = false;
            ++j;
        }
        parts[count++] = empty ? -1 : v;
        if (j >= n || (sgr[j] != ';' && sgr[j] != ':')) break;
        i = j + 1;
    }
    for (int k = 0; k + 4 < count; ++k) {
        if (parts[k] != 48 || parts[k + 1] != 2) continue;
        int c = k + 2;
        if (c + 3 < count && parts[c] == -1) ++c;  // an empty colour space
        if (c + 2 < count && parts[c] == 1 && parts[c + 1] == 2 && parts[c + 2] == 3) return true;
    }
    return false;
}

void StatusAnswer(const char* text, size_t n) {
    const int answered = Asking.statusAnswered;
    Status kind = answered < Asking.statusAskedCount ? Asking.statusAsked[answered] : Status::CursorStyle;
    ++Asking.statusAnswered;
    // The setting says what it is for, where the terminal gives one.
    if (n >= 2 && text[n - 2] == ' ' && text[n - 1] == 'q') kind = Status::CursorStyle;
    else if (n >= 1 && text[n - 1] == 'm') kind = Status::Colour;
    if (kind == Status::Colour) {
        if (n > 0 && HoldsProbeColour(text, n - 1))
            Asking.told.direct = 1;
        else if (Asking.told.direct < 0)
            Asking.told.direct = 0;
        return;
    }
    if (n == 3 && text[0] >= '0' && text[0] <= '6') Asking.told.cursorStyle = text[0] - '0';
}

// A whole DCS or OSC string.
void StringDone() {
    if (Asking.collectedTooLong) return;
    const char* s = Asking.collected;
    const size_t n = Asking.collectedLength;
    if (Asking.stringKind == ']') {
        // "12;" and the colour, kept to be set again at the end when it is a
        // plain colour name or number.
        if (n < 4 || std::strncmp(s, "12;", 3) != 0 || n - 3 >= sizeof Asking.told.cursorColourWas) return;
        for (size_t i = 3; i < n; ++i) {
            const char c = s[i];
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
                               c == '/' || c == '#' || c == '.';
            if (!plain) return;
        }
        std::memcpy(Asking.told.cursorColourWas, s + 3, n - 3);
        Asking.told.cursorColourWas[n - 3] = 0;
        Asking.told.cursorColour = true;
        return;
    }
    // DECRQSS: "1$r" and the setting, or "0$r" alone for one it does not
    // know. Terminals differ in which digit means which, so the setting
    // itself decides.
    size_t digits = 0;
    while (digits < n && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits + 2 <= n && s[digits] == '$' && s[digits + 1] == 'r') return StatusAnswer(s + digits + 2, n - digits - 2);
    // XTGETTCAP: "1+r" and the name in hex (and its value), or "0+r".
    if (digits == 1 && n >= 3 && s[1] == '+' && s[2] == 'r') {
        const char* name = s + 3;
        size_t nameLength = 0;
        while (3 + nameLength < n && name[nameLength] != '=') ++nameLength;
        const bool known = (nameLength == 6 && std::strncmp(name, "524742", 6) == 0) ||
                           (nameLength == 4 && std::strncmp(name, "5463", 4) == 0);
        if (s[0] == '1' && known)
            Asking.told.direct = 1;
        else if (Asking.told.direct < 0)
            Asking.told.direct = 0;
    }
}

// Parameters "a;b" of a CSI answer, each a number of at most four digits.
bool TwoNumbers(const char* s, size_t n, int& a, int& b) {
    int v[2] = {0, 0};
    int k = 0;
    size_t digits = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == ';' && k == 0 && digits > 0) {
            k = 1;
            digits = 0;
        } else if (s[i] >= '0' && s[i] <= '9' && digits < 4) {
            v[k] = v[k] * 10 + (s[i] - '0');
            ++digits;
        } else {
            return false;
        }
    }
    a = v[0];
    b = v[1];
    return k == 1 && digits > 0;
}

void RepeatShown() {
    const int* c = Asking.told.repeatColumns;
    if (c[0] == 3 && c[1] == 5)
        Asking.told.repeat = GlyphRepeat::All;
    else if (c[0] == 2 && c[1] == 4)
        Asking.told.repeat = GlyphRepeat::Ascii;
    else
        Asking.told.repeat = GlyphRepeat::None;
}

// The UTF-8 probe's two positions tell whether the character took one column.
void Utf8Shown() {
    const int* row = Asking.positionRow;
    const int* column = Asking.positionColumn;
    Asking.told.utf8 = row[1] == row[0] && column[1] == column[0] + 1 ? 1 : 0;
}

// A whole CSI answer other than DA1's: DECRQM's "?2026;Ps$y", or a cursor
// position report "row;column R" while the UTF-8 or REP probe's are awaited
// (the same form is Shift-F3 and the like, which stay keys at any other time).
bool CsiAnswer(uint8_t final) {
    const char* s = Asking.collected;
    const size_t n = Asking.collectedTooLong ? 0 : Asking.collectedLength;
    int a = 0, b = 0;
    if (final == 'y' && n >= 2 && s[0] == '?' && s[n - 1] == '$' && TwoNumbers(s + 1, n - 2, a, b)) {
        if (a == 2026) Asking.told.synchronizedUpdate = b;
        return true;
    }
    if (final == 'R' && Asking.positionsTold < Asking.positionsExpected && TwoNumbers(s, n, a, b)) {
        Asking.positionRow[Asking.positionsTold] = a;
        Asking.positionColumn[Asking.positionsTold] = b;
        if (++Asking.positionsTold == kPositionsAsked) Utf8Shown();
        return true;
    }
    if (final == 'R' && Asking.reportsAnswered < Asking.reportsAsked && TwoNumbers(s, n, a, b)) {
        Asking.told.repeatColumns[Asking.reportsAnswered++] = b;
        if (Asking.reportsAnswered == kRepeatReports) RepeatShown();
        return true;
    }
    return false;
}

void Step(uint8_t b) {
    if (Asking.told.complete) return Key(b);
    switch (Asking.reading) {
        case Reading::Ground:
            if (b == 0x1B) {
                Asking.reading = Reading::Escape;
                return;
            }
            return Key(b);
        case Reading::Escape:
            if (b == 'P' || b == ']') {
                Asking.reading = Reading::String;
                Asking.stringKind = static_cast<char>(b);
                Asking.collectedLength = 0;
                Asking.collectedTooLong = false;
                return;
            }
            if (b == '[') {
                Asking.reading = Reading::Csi;
                Asking.collectedLength = 0;
                Asking.collectedTooLong = false;
                return;
            }
            Key(0x1B);
            if (b == 0x1B) return;  // a second Esc may begin an answer
            Asking.reading = Reading::Ground;
            return Key(b);
        case Reading::Csi:
            if (b >= 0x40 && b <= 0x7E) {
                Asking.reading = Reading::Ground;
                if (b == 'c' && Asking.collectedLength > 0 && Asking.collected[0] == '?') {
                    Asking.told.complete = true;
                    return;
                }
                if (CsiAnswer(b)) return;
                // Not an answer: a key's sequence, given on whole.
                Key(0x1B);
                Key('[');
                for (size_t i = 0; i < Asking.collectedLength; ++i) Key(static_cast<uint8_t>(Asking.collected[i]));
                return Key(b);
            }
            if (b < 0x20 || b == 0x7F) {  // cut short
                Asking.reading = Reading::Ground;
                return Key(b);
            }
            return Collect(b);
        case Reading::String:
            if (b == 0x1B) {
                Asking.reading = Reading::StringEscape;
                return;
            }
            if (b == 0x07 && Asking.stringKind == ']') {
                Asking.reading = Reading::Ground;
                return StringDone();
            }
            if (b == 0x18 || b == 0x1A) {  // CAN, SUB: the string is abandoned
                Asking.reading = Reading::Ground;
                return;
            }
            return Collect(b);
        case Reading::StringEscape:
            Asking.reading = Reading::Ground;
            if (b == '\\') return StringDone();
            // Anything else ends the string unfinished and begins anew.
            Asking.reading = Reading::Escape;
            return Step(b);
    }
}

void Add(char* out, size_t capacity, size_t& used, const char* text) {
    while (*text && used < capacity) out[used++] = *text++;
}

}  // namespace

size_t AnswersAsk(const RenderTerminal& terminal, char* out, size_t capacity, bool askUtf8) {
    Asking = {};
    if (terminal.cursor != CursorControl::Decscusr) {
        // The Linux console and BBS terminals take none of these.
        Asking.told.complete = true;
        return 0;
    }
    size_t used = 0;
    if (askUtf8) {
        Add(out, capacity, used, kUtf8ProbeStart);
        Add(out, capacity, used, kUtf8ProbeEnd);
        Asking.positionsExpected = kPositionsAsked;
    }
    if (terminal.colours != ColourDepth::Direct) {
        Add(out, capacity, used, kProbeColour);
        Add(out, capacity, used, kAskColour);
        Add(out, capacity, used, kPlainColours);
        Add(out, capacity, used, kAskRgb);
        Add(out, capacity, used, kAskTc);
        Asking.statusAsked[Asking.statusAskedCount++] = Status::Colour;
    }
    Add(out, capacity, used, kAskCursorStyle);
    Asking.statusAsked[Asking.statusAskedCount++] = Status::CursorStyle;
    Add(out, capacity, used, kAskCursorColour);
    Add(out, capacity, used, kAskSynchronized);
    // The probe draws a glyph of the kind that would be repeated: UTF-8, as
    // every glyph of such a terminal goes. Code page 437 bytes are not
    // repeated. Where UTF-8 is being asked, what the probe shows counts only
    // if the answer is yes.
    if (terminal.utf8 || askUtf8) {
        Add(out, capacity, used, kProbeRepeat);
        Asking.reportsAsked = kRepeatReports;
    }
    Add(out, capacity, used, kAskAttributes);
    return used;
}

size_t AnswersFeed(const uint8_t* bytes, size_t count, uint8_t* keys, size_t capacity) {
    Asking.keysOut = keys;
    Asking.keysCount = 0;
    Asking.keysCapacity = capacity;
    for (size_t i = 0; i < count; ++i) Step(bytes[i]);
    return Asking.keysCount;
}

const TerminalAnswers& Answers() { return Asking.told; }

RenderTerminal WithAnswers(RenderTerminal terminal, const TerminalAnswers& answers) {
    if (answers.direct == 1) terminal.colours = ColourDepth::Direct;
    if (answers.utf8 == 1) {
        terminal.utf8 = true;
        terminal.c1Glyphs = false;
    }
    // Set or reset: the terminal knows the mode (3 and 4, fixed for good,
    // leave nothing for the markers to do).
    terminal.synchronizedUpdate = answers.synchronizedUpdate == 1 || answers.synchronizedUpdate == 2;
    terminal.repeat = terminal.utf8 ? answers.repeat : GlyphRepeat::None;
    if (terminal.cursor == CursorControl::Decscusr) {
        if (answers.cursorStyle >= 0 && answers.cursorStyle <= 6) terminal.cursorStyle = answers.cursorStyle;
        terminal.cursorColour = answers.cursorColour;
        std::memcpy(terminal.cursorColourWas, answers.cursorColourWas, sizeof terminal.cursorColourWas);
        if (answers.cursorColour) terminal.drawsCursor = false;  // its own cursor can be coloured
    }
    return terminal;
}
