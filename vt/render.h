// The terminal renderer of the hosts that draw on a terminal (the terminal
// host, and the simulation driver's --terminal-bytes): it keeps the frame it
// last sent and writes into the caller's buffer only what changed since, as
// the control sequences of an xterm-like terminal. Nothing here allocates.
//
// A frame is wrapped in synchronized-update markers (mode 2026), so a terminal
// that knows them shows it whole. Colours go attribute -> text colour -> DAC
// entry -> 24-bit colour, so every fade step is exact where the terminal has
// 24-bit colour; elsewhere the nearest of the 256 (or 16) colours is sent.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ColourDepth : uint8_t {
    Direct,  // 24-bit colour (SGR 38;2 / 48;2)
    Xterm256,  // the 6x6x6 cube and the grey ramp of the 256-colour palette
    Ansi16,  // SGR 30-37 and 90-97, backgrounds 40-47 and 100-107
    AnsiBbs,  // an ANSI-BBS terminal: SGR 30-37, the bright eight with 1, backgrounds 40-47 only
};

enum class CursorControl : uint8_t {
    Decscusr,      // CSI Ps SP q: xterm, VTE, kitty, tmux and most others
    LinuxConsole,  // CSI ? Ps c
    None,          // only shown or hidden
};

enum class GlyphRepeat : uint8_t {
    None,   // REP is not used
    Ascii,  // only ASCII glyphs are repeated (tmux 3.3a)
    All,    // every glyph
};

constexpr int kCursorResetBytes = 24;
constexpr int kCursorColourBytes = 32;

// What the renderer knows of the terminal it draws on.
struct RenderTerminal {
    ColourDepth colours = ColourDepth::Direct;
    CursorControl cursor = CursorControl::Decscusr;
    // With DECSCUSR the cursor's shape follows the PC's only where the
    // terminal's own can be put back at the end: the style it reported at
    // start (0-6), or else a sequence that resets it (terminfo's "Se").
    // Where neither is known the terminal's cursor keeps its shape.
    int cursorStyle = -1;
    char cursorReset[kCursorResetBytes] = {};
    // The terminal told its cursor colour when asked (cursorColourWas, as it
    // told it): the cursor is drawn in the foreground colour of the cell
    // under it, as on the VGA, and the terminal's own colour is put back at
    // the end (reset, and set to what it told, for terminals without reset).
    bool cursorColour = false;
    char cursorColourWas[kCursorColourBytes] = {};
    // The terminal's cursor may not show on the screen's colours (urxvt draws
    // it in its own foreground, black by default, and neither tells nor puts
    // back its cursor colour): the renderer hides it and draws the PC's cursor
    // into the cell under it.
    bool drawsCursor = false;
    bool utf8 = true;            // glyphs as UTF-8; otherwise code page 437 bytes
    bool c1Glyphs = false;       // without UTF-8: bytes 0x80-0x9F show as glyphs (a CP437 terminal)
    bool backgroundErase = true;  // an erase fills with the current background colour
    // The terminal said it has synchronized update (mode 2026): each frame
    // is wrapped in its markers. Elsewhere frames go without them.
    bool synchronizedUpdate = true;
    // The glyphs the terminal was seen to repeat (REP, CSI n b): a run of
    // the same cell is then one glyph and a count.
    GlyphRepeat repeat = GlyphRepeat::None;
    bool tmuxPane = false;        // a pane of tmux, whose status line may take a row
    int columns = 80;
    int rows = 25;
};

// A buffer of this size always holds a whole frame, however much changed.
constexpr size_t kRenderBufferBytes = 128 * 1024;
// Below this a call writes nothing.
constexpr size_t kRenderMinimumBytes = 256;

// Starts over on a terminal of this kind: nothing is known to be on it.
void RenderReset(const RenderTerminal& terminal);
const RenderTerminal& RenderedTerminal();

// The terminal has a new size: the next frame repaints everything.
void RenderResize(int columns, int rows);

// The terminal may show anything now (after a suspend, say): the next frame
// repaints everything.
void RenderForget();

// Sequences that take the terminal over: the alternate screen, no autowrap,
// the numeric keypad, plain colours.
size_t RenderEnter(char* out, size_t capacity);

// The machine as it is now, at time now (for the blink): only what differs
// from what the terminal shows. Returns the byte count, 0 when nothing changed.
// When the buffer could not hold everything, a complete part of the frame is
// written and RenderPending() tells that another call is needed.
size_t RenderFrame(int64_t now, char* out, size_t capacity);
bool RenderPending();

// Whether the terminal is too small for the screen (fewer than 80 columns or
// 24 rows): it shows a notice of the size needed instead.
bool RenderTooSmall();

// Whether a blinking cell is on the terminal, so that the host presents again
// when the phase turns, and when that is.
bool RenderShowsBlink();
bool RenderBlinkVisible(int64_t now);
int64_t RenderNextBlinkTurn(int64_t now);

// Sequences that give the terminal back: plain colours, the terminal's own
// cursor, autowrap, the normal screen. When the bytes of a frame were cut
// short on their way, its end marker comes first; otherwise none is sent.
size_t RenderLeave(char* out, size_t capacity, bool frameCutShort = false);

// The screen at start, to tell at the end whether the program leaves a
// different one behind.
void RenderNoteStartScreen();
bool RenderScreenChangedSinceStart();

// The screen as lines of text with their colours, for the normal screen after
// the alternate screen is left: no cursor positioning; every row from the
// first to the last that shows something, each whole (trailing blanks in their
// colours) and ending in plain colours. The blink shows its visible phase.
size_t RenderPrintScreen(char* out, size_t capacity);
