// The window's keys give the codes the terminal host gives for the same keys.
#include "window/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One key event and what it must become. In the rows that expect a press, either code or scan is
// zero: a key with a character code has scan 0, and a key without one has code 0 and is told apart
// by its scan code.
struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    KeyAction action;
    uint8_t code, scan;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in its messages, instead
// of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Each stands for the left-hand key alone. KMOD_CTRL and KMOD_ALT are masks of both sides, so the
// test on c.mod below holds for these bits too.
constexpr Uint16 kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT;
constexpr KeyAction kPress = KeyAction::Press, kNone = KeyAction::None;

class KeyDown : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, GivesThePcCode) {
    const KeyCase& c = GetParam();
    SDL_Keysym k{};
    k.scancode = c.scancode;
    k.sym = c.sym;
    k.mod = c.mod;
    const KeyResult r = TranslateKeyDown(k);
    EXPECT_EQ(static_cast<int>(r.action), static_cast<int>(c.action));
    // For the other actions the key is not compared, so the zeros in those rows are fillers and
    // promise nothing about r.key.
    if (c.action == kPress) {
        EXPECT_EQ(r.key.code, c.code);
        EXPECT_EQ(r.key.scan, c.scan);
    }
    // What a key taken with Ctrl or Alt types is never typed as well.
    EXPECT_EQ(r.swallowText, (c.mod & (KMOD_CTRL | KMOD_ALT)) != 0);
}

// The name field becomes part of the test's name, so it must be unique and made of letters and
// digits only. Ctrl with a letter gives its place in the alphabet: A is 1, G is 7, and Q is 17
// even where the layout's symbol is 0x439, which shows that the scancode must serve there. J would
// be 10 but is expected as 13, like Enter. Modifiers can move a key to another scan code: F1 is 59
// but 84 with Shift, and F11 is fullscreen alone but 135 with Shift.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDown,
    testing::Values(
        KeyCase{"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, kPress, 13, 0},
        KeyCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, kPress, 13, 0},
        KeyCase{"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, kPress, 27, 0},
        KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, kPress, 8, 0},
        KeyCase{"AltBackspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kAlt, kPress, 0, 14},
        KeyCase{"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, kPress, 9, 0},
        KeyCase{"ShiftTab", SDL_SCANCODE_TAB, SDLK_TAB, kShift, kPress, 0, 15},
        KeyCase{"Up", SDL_SCANCODE_UP, SDLK_UP, 0, kPress, 0, 72},
        KeyCase{"ShiftUp", SDL_SCANCODE_UP, SDLK_UP, kShift, kPress, 0, 72},
        KeyCase{"CtrlLeft", SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl, kPress, 0, 115},
        KeyCase{"AltDown", SDL_SCANCODE_DOWN, SDLK_DOWN, kAlt, kPress, 0, 160},
        KeyCase{"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, kPress, 0, 83},
        KeyCase{"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, kPress, 0, 81},
        KeyCase{"F1", SDL_SCANCODE_F1, SDLK_F1, 0, kPress, 0, 59},
        KeyCase{"ShiftF1", SDL_SCANCODE_F1, SDLK_F1, kShift, kPress, 0, 84},
        KeyCase{"F10", SDL_SCANCODE_F10, SDLK_F10, 0, kPress, 0, 68},
        KeyCase{"ShiftF11", SDL_SCANCODE_F11, SDLK_F11, kShift, kPress, 0, 135},
        KeyCase{"F12", SDL_SCANCODE_F12, SDLK_F12, 0, kPress, 0, 134},
        KeyCase{"KeypadUpWithoutNumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, kPress, 0, 72},
        KeyCase{"KeypadDigitWithNumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, kNone, 0, 0},
        KeyCase{"CtrlA", SDL_SCANCODE_A, 'a', kCtrl, kPress, 1, 0},
        KeyCase{"CtrlG", SDL_SCANCODE_G, 'g', kCtrl, kPress, 7, 0},
        KeyCase{"CtrlJIsEnter", SDL_SCANCODE_J, 'j', kCtrl, kPress, 13, 0},
        KeyCase{"CtrlOnALayoutWithoutLatinLetters", SDL_SCANCODE_Q, 0x439, kCtrl, kPress, 17, 0},
        KeyCase{"CtrlZ", SDL_SCANCODE_Z, 'z', kCtrl, kNone, 0, 0},
        KeyCase{"CtrlBackslash", SDL_SCANCODE_BACKSLASH, '\\', kCtrl, kNone, 0, 0},
        KeyCase{"CtrlSpace", SDL_SCANCODE_SPACE, ' ', kCtrl, kPress, 0, 3},
        KeyCase{"CtrlLeftBracket", SDL_SCANCODE_LEFTBRACKET, '[', kCtrl, kPress, 27, 0},
        KeyCase{"AltX", SDL_SCANCODE_X, 'x', kAlt, kPress, 0, 45},
        KeyCase{"Alt1", SDL_SCANCODE_1, '1', kAlt, kPress, 0, 120},
        KeyCase{"AltComma", SDL_SCANCODE_COMMA, ',', kAlt, kNone, 0, 0},
        // Characters come as text, not as key events.
        KeyCase{"Letter", SDL_SCANCODE_A, 'a', 0, kNone, 0, 0},
        KeyCase{"ShiftedLetter", SDL_SCANCODE_A, 'a', kShift, kNone, 0, 0},
        KeyCase{"AltGrLetter", SDL_SCANCODE_Q, 'q', KMOD_MODE, kNone, 0, 0},
        KeyCase{"ShiftAlone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift, kNone, 0, 0},
        // The window's own.
        KeyCase{"F11", SDL_SCANCODE_F11, SDLK_F11, 0, KeyAction::Fullscreen, 0, 0},
        KeyCase{"AltEnter", SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt, KeyAction::Fullscreen, 0, 0},
        KeyCase{"CtrlC", SDL_SCANCODE_C, 'c', kCtrl, KeyAction::Interrupt, 0, 0}),
    [](const testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// Translates a text and returns just the character codes. Text must never yield code 0, as that
// value marks a key known by its scan code. The check does not stop the loop, so a wrong 0 also
// shows up in the compared list. At most 32 keys are collected, so longer texts would be cut.
std::vector<int> Typed(const char* utf8) {
    WindowKey out[32];
    const int n = TranslateText(utf8, out, 32);
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(out[i].code, 0);
        codes.push_back(out[i].code);
    }
    return codes;
}

TEST(Text, TypesCodePage437AndDropsTheRest) {
    EXPECT_EQ(Typed("Jo S"), (std::vector<int>{'J', 'o', ' ', 'S'}));
    EXPECT_EQ(Typed("\xC3\xB6\xC2\xBD\xE2\x96\x91"), (std::vector<int>{0x94, 0xAB, 0xB0}));  // ö ½ ░
    // The literal is split because b is a hex digit: written together, it would be read as part of
    // the escape before it.
    EXPECT_EQ(Typed("a\xE2\x82\xAC" "b"), (std::vector<int>{'a', 'b'}));                    // no euro sign
    EXPECT_EQ(Typed("a\x01\x1B\rb"), (std::vector<int>{'a', 'b'}));                          // no control codes
    // B6 continues nothing and is dropped. C3 wants a continuation byte, but the bracket is not
    // one, so C3 alone is lost and the bracket is still typed.
    EXPECT_EQ(Typed("a\xB6\xC3(b"), (std::vector<int>{'a', '(', 'b'}));                      // broken UTF-8
}

// Six characters meet room for three: the result is the count written, not the count available,
// and the first three are the ones kept. Typed relies on this when it reads out up to the returned
// count.
TEST(Text, KeepsToCapacity) {
    WindowKey out[3];
    EXPECT_EQ(TranslateText("abcdef", out, 3), 3);
    EXPECT_EQ(out[2].code, 'c');
}

}  // namespace
