#include "vt/keys.h"

#include <climits>

#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

// The extended keys that have names, and the scan codes of their forms
// (pc::kForms).
using Key = pc::ExtendedKey;
using namespace pc::extended;

// How a sequence is introduced.
enum class Intro : uint8_t {
    Csi,    // ESC [
    Ss3,    // ESC O
    Linux,  // ESC [ [ (the Linux console's F1-F5)
};

// One row of the table: the introducer, the final byte, the number that must
// come first (for "~" and its rxvt kin; 0 where none or 1 is allowed), the key.
struct Sequence {
    Intro intro;
    char final;
    uint8_t number;
    Key key;
    const char* who;  // where the sequence comes from
};

constexpr Sequence kSequences[] = {
    {Intro::Csi, 'A', 0, kUp, "ANSI, xterm normal cursor keys"},
    {Intro::Csi, 'B', 0, kDown, ""},
    {Intro::Csi, 'C', 0, kRight, ""},
    {Intro::Csi, 'D', 0, kLeft, ""},
    {Intro::Ss3, 'A', 0, kUp, "xterm, VTE, kitty, tmux application cursor keys"},
    {Intro::Ss3, 'B', 0, kDown, ""},
    {Intro::Ss3, 'C', 0, kRight, ""},
    {Intro::Ss3, 'D', 0, kLeft, ""},
    {Intro::Csi, 'H', 0, kHome, "xterm, VTE, kitty, SyncTERM"},
    {Intro::Csi, 'F', 0, kEnd, "xterm, VTE, kitty"},
    {Intro::Ss3, 'H', 0, kHome, "application mode"},
    {Intro::Ss3, 'F', 0, kEnd, ""},
    {Intro::Csi, 'K', 0, kEnd, "SyncTERM"},
    {Intro::Csi, '@', 0, kIns, "SyncTERM"},
    {Intro::Csi, 'V', 0, kPgUp, "SyncTERM"},
    {Intro::Csi, 'U', 0, kPgDn, "SyncTERM"},
    {Intro::Csi, 'Z', 0, kBackTab, "Shift-Tab everywhere"},
    {Intro::Ss3, 'P', 0, kF1, "VT100 PF1-PF4: xterm, VTE, kitty, tmux, SyncTERM"},
    {Intro::Ss3, 'Q', 0, kF2, ""},
    {Intro::Ss3, 'R', 0, kF3, ""},
    {Intro::Ss3, 'S', 0, kF4, ""},
    {Intro::Ss3, 't', 0, kF5, "SyncTERM"},
    {Intro::Csi, 'P', 0, kF1, "xterm, kitty with modifiers: CSI 1;m P"},
    {Intro::Csi, 'Q', 0, kF2, ""},
    {Intro::Csi, 'R', 0, kF3, ""},
    {Intro::Csi, 'S', 0, kF4, ""},
    {Intro::Csi, 'a', 0, kUp, "rxvt Shift-arrows"},
    {Intro::Csi, 'b', 0, kDown, ""},
    {Intro::Csi, 'c', 0, kRight, ""},
    {Intro::Csi, 'd', 0, kLeft, ""},
    {Intro::Linux, 'A', 0, kF1, "Linux console"},
    {Intro::Linux, 'B', 0, kF2, ""},
    {Intro::Linux, 'C', 0, kF3, ""},
    {Intro::Linux, 'D', 0, kF4, ""},
    {Intro::Linux, 'E', 0, kF5, ""},
    {Intro::Csi, '~', 1, kHome, "VT220: tmux, Linux console, screen"},
    {Intro::Csi, '~', 2, kIns, "VT220"},
    {Intro::Csi, '~', 3, kDel, ""},
    {Intro::Csi, '~', 4, kEnd, "VT220: tmux, Linux console"},
    {Intro::Csi, '~', 5, kPgUp, ""},
    {Intro::Csi, '~', 6, kPgDn, ""},
    {Intro::Csi, '~', 7, kHome, "rxvt"},
    {Intro::Csi, '~', 8, kEnd, "rxvt"},
    {Intro::Csi, '~', 11, kF1, "rxvt, old xterm"},
    {Intro::Csi, '~', 12, kF2, ""},
    {Intro::Csi, '~', 13, kF3, ""},
    {Intro::Csi, '~', 14, kF4, ""},
    {Intro::Csi, '~', 15, kF5, "xterm and all since"},
    {Intro::Csi, '~', 17, kF6, ""},
    {Intro::Csi, '~', 18, kF7, ""},
    {Intro::Csi, '~', 19, kF8, ""},
    {Intro::Csi, '~', 20, kF9, ""},
    {Intro::Csi, '~', 21, kF10, ""},
    {Intro::Csi, '~', 23, kF11, ""},
    {Intro::Csi, '~', 24, kF12, ""},
};

// Modifier bits of the xterm parameter (the parameter less one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

constexpr int kMaxParams = 4;
constexpr int kParamLimit = 99999;  // larger numbers are not told apart

enum class State : uint8_t {
    Ground,
    Escape,    // ESC seen
    Csi,       // ESC [ and what followed
    Linux,     // ESC [ [
    Ss3,       // ESC O
    Discard,   // a sequence too long to be a key: dropped up to its final byte
    Utf8,      // inside a UTF-8 character
    String,    // inside a control string: dropped up to its ST or BEL
    StringEscape,  // ESC inside a control string: ST if "\\" follows
};

// What the bytes so far are in the middle of, and where presses go while
// decoding; KeysReset puts it back whole.
struct KeysState {
    bool utf8Input = true;
    State reading = State::Ground;
    int64_t since = 0;        // when the pending sequence or character began
    int sequenceLength = 0;   // bytes of the sequence or string after its introducer
    uint8_t stringIntro = 0;  // the byte after ESC that began the control string
    int params[kMaxParams] = {};
    int paramCount = 0;       // parameters begun
    bool inSubParam = false;  // after ":" until the next ";"
    bool unusual = false;     // a private marker or an intermediate byte: no key
    bool report = false;      // the sequence began with "?", as the terminal's answers do
    int64_t deviceAnswers = 0;  // DA1 answers read
    Utf8Decoder utf8 = {};    // the character being read
    bool utf8Dropped = false; // the character being read is not delivered
    bool afterCr = false;     // the last byte was CR
    int64_t crAt = 0;         // when it came
    bool crThisFeed = false;  // it came in the bytes being decoded now
    KeyPress* out = nullptr;
    int outCount = 0;
    int outCapacity = 0;
};

KeysState Keys;

void Emit(uint8_t code, uint8_t scan = 0) {
    if (Keys.outCount < Keys.outCapacity) Keys.out[Keys.outCount++] = {code, scan};
}

void EmitKey(Key key, int modifiers) {
    const pc::ScanForms& s = pc::kForms[key];
    uint8_t scan = s.plain;
    if (modifiers & (kAlt | kMeta))
        scan = s.alt;
    else if (modifiers & kCtrl)
        scan = s.ctrl;
    else if (modifiers & kShift)
        scan = s.shift;
    if (scan) Emit(pc::kExtendedKey, scan);
}

void EmitAlt(uint32_t c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c >= 'A' && c <= 'Z')
        Emit(pc::kExtendedKey, pc::kScanAltLetters[c - 'A']);
    else if (c >= '0' && c <= '9')
        Emit(pc::kExtendedKey, pc::kScanAltDigits[c - '0']);
    else if (c == 0x7F || c == 0x08)
        Emit(pc::kExtendedKey, pc::kScanAltBackspace);
    else if (c == '\r')
        Emit(pc::kExtendedKey, pc::kScanAltEnter);
    else if (c == '\t')
        Emit(pc::kExtendedKey, pc::kScanAltTab);
    // Other Alt keys have no code of their own.
}

// A character typed as a Unicode value (UTF-8, kitty's CSI u, xterm's
// modifyOtherKeys): only glyphs, so that no typed character can act as Enter,
// Backspace, Esc or Tab.
void EmitUnicode(uint32_t u) {
    const int code = UnicodeToCp437(u);
    if (code >= 0x20) Emit(static_cast<uint8_t>(code));
}

// A key reported by its Unicode value and xterm modifiers.
void EmitCodepoint(uint32_t u, int modifiers) {
    const bool alt = modifiers & (kAlt | kMeta);
    const bool ctrl = modifiers & kCtrl;
    switch (u) {
        case 13:
            return alt ? EmitAlt('\r') : Emit(pc::kKeyEnter);
        case 27:
            return Emit(pc::kKeyEsc);
        case 9:
            if (alt) return EmitAlt('\t');
            return (modifiers & kShift) ? EmitKey(kBackTab, 0) : Emit(pc::kKeyTab);
        case 8:
        case 127:
            return alt ? EmitAlt(0x7F) : Emit(pc::kKeyBackspace);
        default:
            break;
    }
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (alt) return EmitAlt(u);
    if (ctrl) {
        // Ctrl-J is a line feed, which comes as Enter however else it is sent.
        if (letter) Emit((u & 0x1F) == '\n' ? pc::kKeyEnter : static_cast<uint8_t>(u & 0x1F));
        return;
    }
    if ((modifiers & kShift) && u >= 'a' && u <= 'z') u -= 'a' - 'A';
    EmitUnicode(u);
}

int Param(int i, int otherwise) { return i < Keys.paramCount && Keys.params[i] >= 0 ? Keys.params[i] : otherwise; }

void DecodeFinal(Intro intro, char final) {
    if (Keys.unusual) {
        if (intro == Intro::Csi && final == 'c' && Keys.report) ++Keys.deviceAnswers;  // ESC [ ? ... c
        return;
    }
    // xterm's modifiers: the second parameter of CSI, the only one of SS3.
    int modifiers = (intro == Intro::Ss3 ? Param(0, 1) : Param(1, 1)) - 1;
    if (modifiers < 0) modifiers = 0;
    const int first = Param(0, -1);

    if (intro == Intro::Csi) {
        if (final == 'u') return EmitCodepoint(static_cast<uint32_t>(Param(0, 0)), modifiers);  // kitty
        if (final == '~' && first == 27)  // xterm modifyOtherKeys: CSI 27 ; m ; code ~
            return EmitCodepoint(static_cast<uint32_t>(Param(2, 0)), modifiers);
        // rxvt's forms of the "~" keys: "^" with Ctrl, "$" with Shift, "@" with both.
        if (final == '^' || final == '$' || (final == '@' && first >= 0)) {
            modifiers = final == '^' ? kCtrl : final == '$' ? kShift : kCtrl | kShift;
            final = '~';
        }
    }
    if (intro == Intro::Ss3 && final >= 'a' && final <= 'd') {  // rxvt Ctrl-arrows
        modifiers = kCtrl;
        final = static_cast<char>(final - 'a' + 'A');
    }
    if (intro == Intro::Ss3 && final == 'M') return Emit(pc::kKeyEnter);  // keypad Enter
    for (const Sequence& s : kSequences) {
        if (s.intro != intro || s.final != final) continue;
        if (s.number ? first != s.number : (first != -1 && first != 1 && intro != Intro::Ss3)) continue;
        return EmitKey(s.key, modifiers);
    }
    // Not in the table: dropped.
}

void StartSequence(State state) {
    Keys.reading = state;
    Keys.sequenceLength = 0;
    Keys.paramCount = 0;
    Keys.inSubParam = false;
    Keys.unusual = false;
    Keys.report = false;
    for (int& p : Keys.params) p = -1;
}

// ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) and ESC X (SOS) begin a
// control string.
bool BeginsString(uint8_t b) { return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X'; }

void StringByte(uint8_t b, int64_t now) {
    Keys.since = now;  // a string ends by silence after its last byte, not its first
    if (b == 0x07) {  // BEL: the end, as xterm's OSC strings have it
        Keys.reading = State::Ground;
        return;
    }
    if (b == 0x1B) {
        Keys.reading = State::StringEscape;
        return;
    }
    if (++Keys.sequenceLength >= kKeyStringBytes) Keys.reading = State::Ground;
}

void Ground(uint8_t b, int64_t now) {
    // The LF or NUL of a CR LF (or CR NUL) pair comes with its CR: in the same
    // read, or a moment later. Later than that it is a key of its own.
    const bool afterCr = Keys.afterCr && (Keys.crThisFeed || now - Keys.crAt <= kCrPairMs);
    Keys.afterCr = b == '\r';
    if (Keys.afterCr) {
        Keys.crAt = now;
        Keys.crThisFeed = true;
    }
    if (b == 0x1B) {
        Keys.reading = State::Escape;
        Keys.since = now;
        return;
    }
    if (b == '\r') return Emit(pc::kKeyEnter);
    if (b == '\n') {
        if (!afterCr) Emit(pc::kKeyEnter);
        return;
    }
    if (b == 0x00) {
        if (!afterCr) Emit(pc::kExtendedKey, pc::kScanCtrlAt);
        return;
    }
    if (b == 0x7F || b == 0x08) return Emit(pc::kKeyBackspace);
    if (b < 0x80) return Emit(b);
    if (!Keys.utf8Input) return Emit(b);
    // A lead byte; anything else here is not UTF-8 and is dropped.
    if (!Keys.utf8.Begin(b)) return;
    Keys.reading = State::Utf8;
    Keys.since = now;
    Keys.utf8Dropped = false;
}

void Step(uint8_t b, int64_t now);

// ESC, any other control, DEL and every byte beyond ASCII cannot be inside a
// sequence: such a byte ends the one pending.
bool EndsSequence(uint8_t b) { return b < 0x20 || b >= 0x7F; }

// A byte that cannot continue the pending sequence: the sequence is dropped
// and the byte starts afresh.
void Interrupted(uint8_t b, int64_t now) {
    Keys.reading = State::Ground;
    Step(b, now);
}

void SequenceByte(Intro intro, uint8_t b, int64_t now) {
    if (EndsSequence(b)) return Interrupted(b, now);
    if (++Keys.sequenceLength > kKeySequenceBytes) {
        Keys.reading = State::Discard;
        if (b >= 0x40) Keys.reading = State::Ground;
        return;
    }
    if (intro == Intro::Csi && Keys.sequenceLength == 1 && b == '[') {
        Keys.reading = State::Linux;
        return;
    }
    if (b >= '0' && b <= '9') {
        if (Keys.inSubParam) return;
        if (Keys.paramCount == 0) Keys.paramCount = 1;
        if (Keys.paramCount > kMaxParams) return;
        int& p = Keys.params[Keys.paramCount - 1];
        p = (p < 0 ? 0 : p) * 10 + (b - '0');
        if (p > kParamLimit) p = kParamLimit;
        return;
    }
    if (b == ';') {
        if (Keys.paramCount == 0) Keys.paramCount = 1;
        ++Keys.paramCount;
        Keys.inSubParam = false;
        return;
    }
    if (b == ':') {
        Keys.inSubParam = true;
        return;
    }
    if (b >= 0x3C && b <= 0x3F) {  // < = > ?: a private sequence, a report
        Keys.report |= Keys.sequenceLength == 1 && b == '?';
        Keys.unusual = true;
        return;
    }
    if (b >= 0x20 && b <= 0x2F && !(intro == Intro::Csi && b == '$')) {  // intermediates
        Keys.unusual = true;
        return;
    }
    Keys.reading = State::Ground;
    DecodeFinal(intro, static_cast<char>(b));
}

void Step(uint8_t b, int64_t now) {
    switch (Keys.reading) {
        case State::Ground:
            return Ground(b, now);
        case State::Escape:
            Keys.afterCr = false;
            if (b == '[') return StartSequence(State::Csi);
            if (b == 'O') return StartSequence(State::Ss3);
            if (BeginsString(b)) {
                StartSequence(State::String);
                Keys.stringIntro = b;
                Keys.since = now;
                return;
            }
            if (b == 0x1B) {  // the first was a lone Esc
                Emit(pc::kKeyEsc);
                Keys.since = now;
                return;
            }
            Keys.reading = State::Ground;
            if (b < 0x80) return EmitAlt(b);  // ESC and a key: that key with Alt
            // Alt with a character beyond ASCII has no code: the character
            // is read to its end and dropped.
            Ground(b, now);
            Keys.utf8Dropped = true;
            return;
        case State::Csi:
            return SequenceByte(Intro::Csi, b, now);
        case State::Ss3:
            return SequenceByte(Intro::Ss3, b, now);
        case State::Linux:
            if (EndsSequence(b)) return Interrupted(b, now);
            Keys.reading = State::Ground;
            return DecodeFinal(Intro::Linux, static_cast<char>(b));
        case State::Discard:
            if (EndsSequence(b)) return Interrupted(b, now);
            if (b >= 0x40) Keys.reading = State::Ground;
            return;
        case State::String:
            return StringByte(b, now);
        case State::StringEscape:
            if (b == '\\') {  // ST: the string ends
                Keys.reading = State::Ground;
                return;
            }
            // Any other ESC cuts the string short and begins a sequence of its own.
            Keys.reading = State::Escape;
            Keys.since = now;
            return Step(b, now);
        case State::Utf8:
            if (!Keys.utf8.Continue(b)) return Interrupted(b, now);
            if (!Keys.utf8.Complete()) return;
            Keys.reading = State::Ground;
            if (!Keys.utf8Dropped && Keys.utf8.Character() != kNotUtf8) EmitUnicode(Keys.utf8.Character());
            return;
    }
}

void ExpireBy(int64_t now) {
    if (Keys.reading == State::Ground || now - Keys.since < kEscapeTimeoutMs) return;
    if (Keys.reading == State::Escape) Emit(pc::kKeyEsc);
    // ESC P and ESC X with nothing after them were Alt-Shift-P and Alt-Shift-X.
    if (Keys.reading == State::String && Keys.sequenceLength == 0) EmitAlt(Keys.stringIntro);
    Keys.reading = State::Ground;
}

void BeginOutput(KeyPress* out, int capacity) {
    Keys.out = out;
    Keys.outCount = 0;
    Keys.outCapacity = capacity;
}

}  // namespace

void KeysReset(bool utf8) {
    Keys = {};
    Keys.utf8Input = utf8;
}

int KeysFeed(const uint8_t* bytes, int count, int64_t now, KeyPress* out, int capacity) {
    BeginOutput(out, capacity);
    Keys.crThisFeed = false;
    for (int i = 0; i < count; ++i) Step(bytes[i], now);
    return Keys.outCount;
}

int KeysExpire(int64_t now, KeyPress* out, int capacity) {
    BeginOutput(out, capacity);
    ExpireBy(now);
    return Keys.outCount;
}

int64_t KeysDeadline() { return Keys.reading == State::Ground ? INT64_MAX : Keys.since + kEscapeTimeoutMs; }

bool KeysCanGive(KeyPress press) {
    if (press.code != 0) return press.code != '\n';  // LF always comes as Enter
    const uint8_t s = press.scan;
    for (const pc::ScanForms& k : pc::kForms)
        if (s == k.plain || s == k.shift || s == k.ctrl || s == k.alt) return true;
    for (uint8_t a : pc::kScanAltLetters)
        if (s == a) return true;
    for (uint8_t a : pc::kScanAltDigits)
        if (s == a) return true;
    return s == pc::kScanAltBackspace || s == pc::kScanAltEnter || s == pc::kScanAltTab || s == pc::kScanCtrlAt;
}

int64_t KeysDeviceAnswers() { return Keys.deviceAnswers; }
