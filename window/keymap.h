// The window's keys: SDL's key events and text into the PC's key codes, as
// the terminal host gives them. Typed characters come as text, through code
// page 437; the keys that type nothing come as key events: Enter 13, Esc 27,
// Backspace 8, Tab 9, Ctrl-letters 1-26 (Ctrl-J as Enter), and the extended
// keys as 0 and the scan code with the PC's codes for their Shift, Ctrl and
// Alt forms, Shift-Tab, Alt-letters and Alt-digits. Alt+Enter and F11 are the
// window's own (fullscreen); Ctrl-C ends the program as it does in a
// terminal, and Ctrl-Z and Ctrl-\, which a terminal keeps for itself, give
// nothing.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

struct WindowKey {
    uint8_t code;  // pc::kExtendedKey for an extended key
    uint8_t scan;  // its scan code
};

enum class KeyAction : uint8_t {
    None,        // nothing for the program
    Press,       // the key in `key`
    Fullscreen,  // into or out of fullscreen
    Interrupt,   // Ctrl-C
};

struct KeyResult {
    KeyAction action = KeyAction::None;
    WindowKey key{};
    // The key was taken here with Ctrl or Alt: the text SDL may send for it
    // next is not typed.
    bool swallowText = false;
};

KeyResult TranslateKeyDown(const SDL_Keysym& keysym);

// The typed characters of a text event (UTF-8) that code page 437 has, at
// most capacity of them; returns how many.
int TranslateText(const char* utf8, WindowKey* out, int capacity);

// Whether the key is a modifier alone (Shift, Ctrl, Alt, ...).
bool IsModifierKey(SDL_Scancode scancode);
