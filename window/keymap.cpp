#include "window/keymap.h"

#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

// SDL's keys that are the PC's extended keys; their scan codes, plain,
// Shift, Ctrl and Alt, are the PC's own (pc::kForms).
struct Extended {
    SDL_Scancode scancode;
    pc::ExtendedKey key;
    bool keypad;  // a keypad key: an extended key only with Num Lock off
};

constexpr Extended kExtended[] = {
    {SDL_SCANCODE_UP, pc::extended::kUp, false},
    {SDL_SCANCODE_DOWN, pc::extended::kDown, false},
    {SDL_SCANCODE_LEFT, pc::extended::kLeft, false},
    {SDL_SCANCODE_RIGHT, pc::extended::kRight, false},
    {SDL_SCANCODE_HOME, pc::extended::kHome, false},
    {SDL_SCANCODE_END, pc::extended::kEnd, false},
    {SDL_SCANCODE_PAGEUP, pc::extended::kPgUp, false},
    {SDL_SCANCODE_PAGEDOWN, pc::extended::kPgDn, false},
    {SDL_SCANCODE_INSERT, pc::extended::kIns, false},
    {SDL_SCANCODE_DELETE, pc::extended::kDel, false},
    {SDL_SCANCODE_F1, pc::extended::kF1, false},
    {SDL_SCANCODE_F2, pc::extended::kF2, false},
    {SDL_SCANCODE_F3, pc::extended::kF3, false},
    {SDL_SCANCODE_F4, pc::extended::kF4, false},
    {SDL_SCANCODE_F5, pc::extended::kF5, false},
    {SDL_SCANCODE_F6, pc::extended::kF6, false},
    {SDL_SCANCODE_F7, pc::extended::kF7, false},
    {SDL_SCANCODE_F8, pc::extended::kF8, false},
    {SDL_SCANCODE_F9, pc::extended::kF9, false},
    {SDL_SCANCODE_F10, pc::extended::kF10, false},
    {SDL_SCANCODE_F11, pc::extended::kF11, false},  // plain F11 is the window's
    {SDL_SCANCODE_F12, pc::extended::kF12, false},
    {SDL_SCANCODE_KP_8, pc::extended::kUp, true},
    {SDL_SCANCODE_KP_2, pc::extended::kDown, true},
    {SDL_SCANCODE_KP_4, pc::extended::kLeft, true},
    {SDL_SCANCODE_KP_6, pc::extended::kRight, true},
    {SDL_SCANCODE_KP_7, pc::extended::kHome, true},
    {SDL_SCANCODE_KP_1, pc::extended::kEnd, true},
    {SDL_SCANCODE_KP_9, pc::extended::kPgUp, true},
    {SDL_SCANCODE_KP_3, pc::extended::kPgDn, true},
    {SDL_SCANCODE_KP_0, pc::extended::kIns, true},
    {SDL_SCANCODE_KP_PERIOD, pc::extended::kDel, true},
};

KeyResult Press(uint8_t code, uint8_t scan = 0) {
    KeyResult r;
    r.action = KeyAction::Press;
    r.key = {code, scan};
    return r;
}

// The letter a key stands for: the layout's, or the key's place on a US
// keyboard where the layout's is no Latin letter (as terminals do for Ctrl).
int Letter(const SDL_Keysym& k) {
    if (k.sym >= 'a' && k.sym <= 'z') return static_cast<int>(k.sym);
    if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) return 'a' + (k.scancode - SDL_SCANCODE_A);
    return 0;
}

KeyResult AltKey(const SDL_Keysym& k) {
    if (const int letter = Letter(k)) return Press(pc::kExtendedKey, pc::kScanAltLetters[letter - 'a']);
    if (k.sym >= '0' && k.sym <= '9') return Press(pc::kExtendedKey, pc::kScanAltDigits[k.sym - '0']);
    return {};  // other Alt keys have no code of their own
}

KeyResult CtrlKey(const SDL_Keysym& k) {
    if (const int letter = Letter(k)) {
        if (letter == 'c') return {KeyAction::Interrupt};
        if (letter == 'z') return {};        // a terminal suspends here; a window cannot
        if (letter == 'j') return Press(pc::kKeyEnter);  // a line feed comes as Enter
        return Press(static_cast<uint8_t>(letter - 'a' + 1));
    }
    switch (k.sym) {
        case SDLK_SPACE:
        case SDLK_2:
        case SDLK_AT:
            return Press(pc::kExtendedKey, pc::kScanCtrlAt);
        case SDLK_LEFTBRACKET:
            return Press(pc::kKeyEsc);
        case SDLK_RIGHTBRACKET:
            return Press(29);
        case SDLK_6:
            return Press(30);
        case SDLK_MINUS:
            return Press(31);
        default:
            return {};  // Ctrl-\ among them, which a terminal keeps as a signal
    }
}

KeyResult Translate(const SDL_Keysym& k) {
    const bool shift = k.mod & KMOD_SHIFT, ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT;
    const bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    if ((k.scancode == SDL_SCANCODE_F11 && !shift && !ctrl && !alt) || (enter && alt)) return {KeyAction::Fullscreen};

    for (const Extended& e : kExtended) {
        if (e.scancode != k.scancode) continue;
        if (e.keypad && (k.mod & KMOD_NUM) && !ctrl && !alt) return {};  // a digit, typed as text
        const pc::ScanForms& f = pc::kForms[e.key];
        const uint8_t scan = alt ? f.alt : ctrl ? f.ctrl : shift ? f.shift : f.plain;
        return scan ? Press(pc::kExtendedKey, scan) : KeyResult{};
    }
    if (enter) return Press(pc::kKeyEnter);
    switch (k.scancode) {
        case SDL_SCANCODE_ESCAPE:
            return Press(pc::kKeyEsc);
        case SDL_SCANCODE_BACKSPACE:
            return alt ? Press(pc::kExtendedKey, pc::kScanAltBackspace) : Press(pc::kKeyBackspace);
        case SDL_SCANCODE_TAB:
            if (alt) return Press(pc::kExtendedKey, pc::kScanAltTab);
            return shift ? Press(pc::kExtendedKey, pc::kScanShiftTab) : Press(pc::kKeyTab);
        default:
            break;
    }
    if (alt) return AltKey(k);
    if (ctrl) return CtrlKey(k);
    return {};  // a character: it comes as text
}

}  // namespace

KeyResult TranslateKeyDown(const SDL_Keysym& keysym) {
    KeyResult r = Translate(keysym);
    // With Ctrl or Alt held the key is this event's alone, whatever text the
    // system makes of it (Alt+a is not "a").
    r.swallowText = (keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
    return r;
}

int TranslateText(const char* utf8, WindowKey* out, int capacity) {
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && n < capacity) {
        uint32_t u = *p;
        int extra = u < 0x80 ? 0 : (u & 0xE0) == 0xC0 ? 1 : (u & 0xF0) == 0xE0 ? 2 : (u & 0xF8) == 0xF0 ? 3 : -1;
        ++p;
        if (extra < 0) continue;  // not a lead byte
        u &= extra == 0 ? 0x7F : 0x3F >> extra;
        bool whole = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            u = (u << 6) | (*p & 0x3F);
        }
        if (!whole) continue;
        const int code = UnicodeToCp437(u);
        if (code >= 0x20) out[n++] = {static_cast<uint8_t>(code), 0};
    }
    return n;
}

bool IsModifierKey(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_MODE ||
           scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           scancode == SDL_SCANCODE_SCROLLLOCK;
}
