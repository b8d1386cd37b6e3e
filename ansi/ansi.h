// The ANSI interpreter: a stream parser for ESC [ parameters final, and the
// commands it runs (cursor movement, erasing, colours, saved position).
#pragma once

#include <cstdint>

#include "platform/text.h"

// Feeds every character of text, then CR and LF, to the parser.
void AnsiWriteLine(TextSpan text);
// Feeds one character to the parser.
void AnsiPutChar(uint8_t ch);
// Puts the parser into its starting state; the rendition flags and the saved
// position are kept.
void AnsiReset();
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
    ParserState parserState;
    uint8_t pendingChars[kPendingCapacity];  // since the opening ESC, oldest first
    uint8_t pendingCount;                    // 0..10
    FixedText<kParamDigits> paramTexts[kParamSlots];
    bool paramMissing[kParamSlots];
    uint8_t paramCount;  // 1..5
    int16_t paramValues[kParamSlots];
    bool reverseOn;
    bool brightOn;
    bool blinkOn;
    uint8_t savedColumn;
    uint8_t savedRow;
    int16_t lineWidth;
    int16_t screenHeight;
};

// The interpreter's whole state, read-only.
const State& Inspect();
// Back to the state at program start (all zero, then AnsiReset), for tests.
void ResetForTest();

}  // namespace ansi
