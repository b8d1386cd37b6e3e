// The key decoder: the bytes a terminal sends for keys, turned into the PC's
// key codes. One table covers the sequences of xterm, VTE, kitty, tmux, rxvt,
// the Linux console and SyncTERM. The decoder is pure: it reads no tty and no
// clock, the time comes with the bytes.
//
// An ordinary key gives its code page 437 code (UTF-8 is decoded; every glyph
// the code page has, under any of its Unicode names, gives its code; the rest
// is dropped). Enter gives 13 (CR or LF; the LF or NUL of a CR LF pair is
// dropped when it comes in the same read as its CR or within kCrPairMs), Backspace 8 (0x7F or 0x08), Tab 9, Ctrl-letters 1-26, Esc 27 once
// nothing has followed it for kEscapeTimeoutMs. Extended keys give 0 and the
// scan code: Up 72, Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73,
// PgDn 81, Ins 82, Del 83, F1-F10 59-68, F11 133, F12 134, with the PC's
// codes for their Shift, Ctrl and Alt forms, Shift-Tab 15, Alt-letters and
// Alt-digits. A sequence the table does not know is dropped whole, and so is
// a control string (OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^, SOS ESC X),
// to its ST or BEL: a title or a query pasted into a field is no text.
#pragma once

#include <cstdint>

// One key press: an ordinary code, or code 0 and a scan code.
struct KeyPress {
    uint8_t code;
    uint8_t scan;
};

// A lone Esc is told from the start of a sequence by the silence after it.
constexpr int64_t kEscapeTimeoutMs = 50;
// The LF of a CR LF pair comes this soon after its CR; a later one is Enter.
constexpr int64_t kCrPairMs = 5;
// Bytes of one sequence that are looked at; a longer one is dropped.
constexpr int kKeySequenceBytes = 32;
// Bytes of a control string that are dropped; after them the string counts as
// ended and what follows is read as keys. A string also ends once nothing has
// come for kEscapeTimeoutMs; ESC P or ESC X alone is then Alt-P or Alt-X.
constexpr int kKeyStringBytes = 4096;

// Starts over, reading UTF-8 (true) or code page 437 bytes (false).
void KeysReset(bool utf8);

// Decodes bytes that arrived at time now; they continue what is pending,
// however late, since only silence ends a sequence (KeysExpire). Writes at
// most count presses (and never more than capacity) to out; returns how many.
int KeysFeed(const uint8_t* bytes, int count, int64_t now, KeyPress* out, int capacity);

// Called when the terminal has sent nothing more: ends what has waited since
// its first byte for the timeout by now. A lone Esc is delivered, a sequence
// cut short is dropped. Returns the presses written.
int KeysExpire(int64_t now, KeyPress* out, int capacity);

// When KeysExpire has something to end; INT64_MAX when nothing waits.
int64_t KeysDeadline();

// Whether the decoder can ever give this press.
bool KeysCanGive(KeyPress press);

// Answers to a request for the primary device attributes (DA1, ESC [ c) are
// no keys: they are taken out of the key stream and counted, for a host that
// asks after its frames to learn how far the terminal has read. The count of
// those read since KeysReset.
int64_t KeysDeviceAnswers();
