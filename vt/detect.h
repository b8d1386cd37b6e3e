// What kind of terminal the program runs on, from the environment and the
// terminal's terminfo entry: colours, cursor control, glyph encoding.
#pragma once

#include "vt/render.h"

struct TerminalEnvironment {
    const char* term = nullptr;         // TERM
    const char* colorterm = nullptr;    // COLORTERM
    const char* terminfo = nullptr;     // TERMINFO
    const char* terminfoDirs = nullptr;  // TERMINFO_DIRS
    const char* home = nullptr;         // HOME
    bool utf8Locale = true;             // the locale's character set is UTF-8
};

// What a compiled terminfo entry says, as far as the renderer cares.
struct TerminfoFacts {
    bool found = false;
    int colors = -1;  // the "colors" number; -1 when absent
    bool bce = false;  // "back colour erase"
};

// Reads a compiled terminfo entry (either number format) from its bytes.
TerminfoFacts ParseTerminfo(const unsigned char* bytes, size_t length);

// Finds and reads the entry for TERM in the usual places.
TerminfoFacts ReadTerminfo(const TerminalEnvironment& env);

// The renderer's view of the terminal; the size is left at 80 x 25.
RenderTerminal DetectTerminal(const TerminalEnvironment& env, const TerminfoFacts& terminfo);
