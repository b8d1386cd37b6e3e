// What kind of terminal the program runs on, from the environment and the
// terminal's terminfo entry: colours, cursor control, glyph encoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vt/render.h"

struct TerminalEnvironment {
    const char* term = nullptr;         // TERM
    const char* colorterm = nullptr;    // COLORTERM
    const char* terminfo = nullptr;     // TERMINFO
    const char* terminfoDirs = nullptr;  // TERMINFO_DIRS
    const char* home = nullptr;         // HOME
    bool utf8Locale = true;             // the locale's character set is UTF-8
    bool localeSilent = false;          // ... and the locale says nothing of it (see LocaleSaysNoCharset)
    bool tmux = false;                  // TMUX is set: a pane of tmux
};

// Whether the locale's names say nothing of the character set: LC_ALL,
// LC_CTYPE and LANG unset or empty, or the first one set "C" or "POSIX".
bool LocaleSaysNoCharset(const char* lcAll, const char* lcCtype, const char* lang);

// What a compiled terminfo entry says, as far as the renderer cares.
struct TerminfoFacts {
    bool found = false;
    int colors = -1;  // the "colors" number; -1 when absent
    bool bce = false;  // "back colour erase"
    char cursorReset[kCursorResetBytes] = {};  // the extended "Se" string, when plain
};

// Reads a compiled terminfo entry (either number format) from its bytes.
TerminfoFacts ParseTerminfo(const unsigned char* bytes, size_t length);

// Finds and reads the entry for TERM in the usual places.
TerminfoFacts ReadTerminfo(const TerminalEnvironment& env);

// The renderer's view of the terminal; the size is left at 80 x 25.
RenderTerminal DetectTerminal(const TerminalEnvironment& env, const TerminfoFacts& terminfo);

// Asking the terminal. What the environment and terminfo cannot tell, the
// terminal can: whether it takes 24-bit colour (a colour set and read back
// with DECRQSS, and XTGETTCAP for "RGB" and "Tc"), its cursor style (DECRQSS
// for DECSCUSR), whether it tells its cursor colour (OSC 12), whether it has
// synchronized update (DECRQM for mode 2026) and which glyphs it repeats (a
// glyph and REP written on the alternate screen, then a cursor position
// report: a glyph beyond ASCII first, then an ASCII letter). The queries
// end with a request for the primary device attributes (DA1), which every
// terminal of the VT100 family answers, and answers last: once that answer is
// in, every other answer that will come has come, so a terminal that answers
// nothing else costs no more than its DA1 answer. When not even that comes,
// the wait ends after kAnswerWaitMs.
constexpr int64_t kAnswerWaitMs = 1000;

// What the terminal said.
struct TerminalAnswers {
    bool complete = false;  // the DA1 answer came
    int direct = -1;        // 24-bit colour: 1 shown, 0 not, -1 not told
    int cursorStyle = -1;   // DECSCUSR style 0-6; -1 not told
    bool cursorColour = false;  // it told its cursor colour ...
    char cursorColourWas[kCursorColourBytes] = {};  // ... as this colour
    int utf8 = -1;          // it shows UTF-8: 1 it does, 0 not, -1 not told
    int synchronizedUpdate = -1;  // mode 2026 as DECRQM told it: 0 not known, 1 set, 2 reset, 3, 4 fixed; -1 not told
    int repeatColumns[2] = {0, 0};  // where the cursor stood after each glyph and its REP; 0 not told
    GlyphRepeat repeat = GlyphRepeat::None;  // what those columns show
};

// The queries for a terminal as detected so far, into out; 0 bytes where
// nothing is asked (the Linux console and BBS terminals, which do not take
// these sequences). Starts reading answers over.
//
// With askUtf8 (where the locale says nothing of the character set) the
// terminal is also asked whether it shows UTF-8: the cursor's position is
// asked, one box-drawing character written in UTF-8 and the position asked
// again; a terminal of UTF-8 moves one column, one of code page 437 or Latin-1
// three (two where it takes 0x80-0x9F as controls). The character is then
// erased and the cursor put back.
size_t AnswersAsk(const RenderTerminal& terminal, char* out, size_t capacity, bool askUtf8 = false);

// Reads bytes from the terminal: answers are taken, every other byte (keys
// typed meanwhile) is copied to keys, up to capacity; returns how many.
// Bytes after the DA1 answer are keys.
size_t AnswersFeed(const uint8_t* bytes, size_t count, uint8_t* keys, size_t capacity);

// What has been told so far.
const TerminalAnswers& Answers();

// The terminal as detected, with what it told (a terminal that showed UTF-8
// is sent UTF-8).
RenderTerminal WithAnswers(RenderTerminal terminal, const TerminalAnswers& answers);
