// The ANSI interpreter: a stream parser for ESC [ parameters final, and the
// commands it runs (cursor movement, erasing, colours, saved position).
#pragma once

#include <cstdint>

#include "platform/text.h"

// Feeds every character of text, then CR and LF, to the parser.
void AnsiWriteLine(TextSpan text);
// Feeds one character to the parser. AnsiReset runs first, at start-up.
void AnsiPutChar(uint8_t ch);
// Puts the parser into its starting state; the rendition flags and the saved
// position are kept.
void AnsiReset();
// The whole interpreter as the program starts, the rendition flags off and
// the saved position 1,1 (AnsiReset follows at start-up).
void AnsiRestart();
// The interpreter's bell: 400 Hz for 150 ms, then 300 Hz for 100 ms.
void Beep();
// Writes out the pending characters as text.
void FlushPendingAsText();
// Converts the parameters and runs the command that final names.
void ExecuteSequence(uint8_t final);

// What tests and tools may read of the interpreter.
namespace ansi {

constexpr int kPendingCapacity = 10;
constexpr int kParamSlots = 5;
constexpr int kParamDigits = 5;

enum class ParserState : uint8_t { PlainText = 0, AfterEscape = 1, AfterBracket = 2, AfterSeparator = 3, InNumber = 4 };

struct State {
    // The parser; AnsiReset puts it back after every sequence.
    ParserState parserState;
    uint8_t pendingChars[kPendingCapacity];  // since the opening ESC (not kept), oldest first
    uint8_t pendingCount;                    // 0..10
    FixedText<kParamDigits> paramTexts[kParamSlots];  // the digits of each parameter
    bool paramMissing[kParamSlots];                   // the slot had no digits when its sequence ended
    uint8_t paramCount;                               // 1..5: the slot digits go into
    int16_t paramValues[kParamSlots];                 // the last sequence's parameters, 1..32767

    // The commands' state; it outlives sequences, lines and screens.
    bool reverseOn;        // TextAttribute is held with its halves exchanged
    bool brightOn;         // bit 3 forced on after every rendition parameter
    bool blinkOn;          // bit 7 forced on after every rendition parameter
    uint8_t savedColumn;   // stored by ESC [ s; 1 at start
    uint8_t savedRow;      // stored by ESC [ s; 1 at start
    int16_t lineWidth;     // 80, used by the erase commands
    int16_t screenHeight;  // 25, used by ESC [ 0 J
};

// The interpreter's whole state, read-only.
const State& Inspect();
// AnsiRestart and AnsiReset, for tests that run many streams in one process.
void ResetForTest();

}  // namespace ansi
