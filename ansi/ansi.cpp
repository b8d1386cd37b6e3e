// The ANSI interpreter. The parser takes the stream one character at a time:
// plain text and the controls LF, FF and BEL go to the console, and
// ESC [ parameters final is collected and dispatched by its final character.
// Every character after the ESC is also kept in a small pending buffer, so
// that a sequence the interpreter cannot use can still be shown as text.
// The commands below the parser move the cursor, erase, set colours and save
// the cursor position.
#include "ansi/ansi.h"

#include "platform/console.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t kBel = 7;
constexpr uint8_t kLf = 10;
constexpr uint8_t kFf = 12;
constexpr uint8_t kCr = 13;
constexpr uint8_t kEsc = 27;

// Parameters keep five digits, so up to 99999 can arrive; a larger value than
// a 16-bit parameter holds saturates, so a huge count moves as far as it can.
constexpr int kParamLimit = 32767;

constexpr uint8_t kLineWidthAtStart = pc::kColumns;
constexpr uint8_t kScreenHeightAtStart = pc::kRows;

// The state when the program starts: the command state has its start values,
// the parser is empty. Its ParamCount is already 1, as AnsiReset leaves it, so
// that a character fed before start-up cannot reach outside the slots.
ansi::State StateAtStart() {
    ansi::State s{};
    s.paramCount = 1;
    s.savedColumn = 1;
    s.savedRow = 1;
    s.lineWidth = kLineWidthAtStart;
    s.screenHeight = kScreenHeightAtStart;
    return s;
}

// Module state
// The parser and the command state in one record, so that tests read it whole.
ansi::State Ansi = StateAtStart();

// ---------------------------------------------------------------------------
// The pending buffer and the parameters

// Keeps ch in the pending buffer while there is room; later characters are
// not kept (the sequence still works, but only ten can ever be shown).
void AppendPending(uint8_t ch) {
    if (Ansi.pendingCount < ansi::kPendingCapacity) {
        Ansi.pendingChars[Ansi.pendingCount] = ch;
        ++Ansi.pendingCount;
    }
}

// Takes the oldest pending character; false when there is none.
bool TakePending(uint8_t& ch) {
    if (Ansi.pendingCount == 0) return false;
    ch = Ansi.pendingChars[0];
    --Ansi.pendingCount;
    for (int i = 0; i < Ansi.pendingCount; ++i) Ansi.pendingChars[i] = Ansi.pendingChars[i + 1];
    return true;
}

// A broken sequence: its characters go to the console as they are, with only
// the console's own handling of controls.
void FlushPendingRaw() {
    uint8_t ch;
    while (TakePending(ch)) WriteChar(ch);
}

// A digit goes into the current slot; a sixth and later digit is dropped.
void AppendDigit(uint8_t d) { Ansi.paramTexts[Ansi.paramCount - 1].Append(d); }

void ConvertParameters(uint8_t final) {
    // Every slot is converted, whatever ParamCount is: H reads the second
    // even when only one was given.
    for (int i = 0; i < ansi::kParamSlots; ++i) {
        const FixedText<ansi::kParamDigits>& digits = Ansi.paramTexts[i];
        if (digits.length == 0) {
            Ansi.paramValues[i] = 1;
            Ansi.paramMissing[i] = true;
            continue;
        }
        int value = 0;
        for (int k = 0; k < digits.length; ++k) value = value * 10 + (digits[k] - '0');
        Ansi.paramValues[i] = static_cast<int16_t>(value > kParamLimit ? kParamLimit : value);
    }
    // ESC [ J and ESC [ K mean the whole screen and the whole line.
    if (Ansi.paramMissing[0] && (final == 'J' || final == 'K')) Ansi.paramValues[0] = 2;
    // A count of 0 still moves one place.
    if (Ansi.paramValues[0] == 0 && (final == 'A' || final == 'B' || final == 'C' || final == 'D'))
        Ansi.paramValues[0] = 1;
}

// ---------------------------------------------------------------------------
// Commands

// Clamps at row 1 and column 1 only: beyond column 80 or row 25 the console
// ignores the move and the cursor stays where it was.
void MoveClamped(int column, int row) {
    if (column < 1) column = 1;
    if (row < 1) row = 1;
    MoveCursor(column, row);
}

// Erases columns column1..column2 of the cursor's row. The cursor ends one
// past column2, or at column1 when the erase runs to the end of the line.
void EraseColumns(int column1, int column2) {
    MoveCursor(column1, CursorRow());
    if (column2 == Ansi.lineWidth) {
        ClearToLineEnd();
        return;
    }
    for (int column = column1; column <= column2; ++column) WriteChar(' ');
}

// Erases from (column1, row1) to (column2, row2) in reading order, both ends
// included, and leaves the cursor where it was.
void EraseArea(int column1, int row1, int column2, int row2) {
    const int column = CursorColumn();
    const int row = CursorRow();
    MoveCursor(column1, row1);
    if (row1 == row2) {
        EraseColumns(column1, column2);
    } else {
        EraseColumns(column1, Ansi.lineWidth);
        for (int r = row1 + 1; r < row2; ++r) {
            MoveCursor(1, r);
            EraseColumns(1, Ansi.lineWidth);
        }
        MoveCursor(1, row2);
        EraseColumns(1, column2);
    }
    MoveCursor(column, row);
}

uint8_t SwapNibbles(uint8_t attribute) { return static_cast<uint8_t>((attribute << 4) | (attribute >> 4)); }

// SGR. Each parameter works on the unreversed attribute; the reversal and
// then the bright and blink flags are put back after every one, so the forced
// bits land in what is displayed.
void ApplyRendition() {
    for (int i = 0; i < Ansi.paramCount; ++i) {
        const int v = Ansi.paramValues[i];
        if (Ansi.reverseOn) SetTextAttribute(SwapNibbles(TextAttribute()));
        const uint8_t fg = TextAttribute() & 0x0F;
        const uint8_t hi = TextAttribute() & 0xF0;
        if (v == 0) {
            SetTextAttribute(0x07);
            Ansi.reverseOn = Ansi.brightOn = Ansi.blinkOn = false;
        } else if (v == 1 || v == 4) {  // bold; underline has no colour of its own
            Ansi.brightOn = true;
        } else if (v == 5 || v == 6) {
            Ansi.blinkOn = true;
        } else if (v == 7) {
            Ansi.reverseOn = true;
        } else if (v == 8) {  // concealed
            SetTextAttribute(0x00);
        } else if (v == 27) {
            Ansi.reverseOn = false;
        } else if (v >= 30 && v <= 37) {  // foreground: background and blink kept
            SetTextAttribute(static_cast<uint8_t>(hi | pc::PcColourOfAnsi(v - 30)));
        } else if (v >= 40 && v <= 47) {  // background: foreground kept, blink dropped
            SetTextAttribute(static_cast<uint8_t>(fg | (pc::PcColourOfAnsi(v - 40) << 4)));
        }
        if (Ansi.reverseOn) SetTextAttribute(SwapNibbles(TextAttribute()));
        if (Ansi.brightOn) SetTextAttribute(TextAttribute() | 0x08);
        if (Ansi.blinkOn) SetTextAttribute(TextAttribute() | 0x80);
    }
}

// Runs the command that final names; false when it names none.
bool RunCommand(uint8_t final) {
    const int n = Ansi.paramValues[0];
    switch (final) {
        case 'A':    // CUU, cursor up
        case 'B':    // CUD, cursor down
        case 'C':    // CUF, cursor forward
        case 'D': {  // CUB, cursor back
            // The column first, then the row, each read once: the order of a
            // call's arguments is the compiler's, and the trace shows it.
            const int column = CursorColumn();
            const int row = CursorRow();
            if (final == 'A')
                MoveClamped(column, row - n);
            else if (final == 'B')
                MoveClamped(column, row + n);
            else if (final == 'C')
                MoveClamped(column + n, row);
            else
                MoveClamped(column - n, row);
            return true;
        }
        case 'H':  // CUP, cursor position: row first, then column
        case 'f':  // HVP, the same
            MoveClamped(Ansi.paramValues[1], Ansi.paramValues[0]);
            return true;
        case 'J': {  // ED, erase in display
            const int column = CursorColumn();
            const int row = CursorRow();
            if (n == 0)
                EraseArea(column, row, Ansi.lineWidth, Ansi.screenHeight);
            else if (n == 1)
                EraseArea(1, 1, column, row);
            else if (n == 2)
                ClearScreen();
            return true;
        }
        case 'K': {  // EL, erase in line
            const int column = CursorColumn();
            const int row = CursorRow();
            if (n == 0)
                ClearToLineEnd();
            else if (n == 1)
                EraseArea(1, row, column, row);
            else if (n == 2)
                EraseArea(1, row, Ansi.lineWidth, row);
            return true;
        }
        case 'h':  // SM, set mode: accepted and ignored
        case 'l':  // RM, reset mode: accepted and ignored
            return true;
        case 'm':  // SGR, select graphic rendition
            ApplyRendition();
            return true;
        case 's': {  // SCP, save cursor position
            const int column = CursorColumn();
            const int row = CursorRow();
            Ansi.savedColumn = static_cast<uint8_t>(column);
            Ansi.savedRow = static_cast<uint8_t>(row);
            return true;
        }
        case 'u':  // RCP, restore cursor position
            MoveCursor(Ansi.savedColumn, Ansi.savedRow);
            return true;
        default:
            return false;
    }
}

// What a character does in an open sequence (after ESC [).
void PutInSequence(uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        AppendDigit(ch);
        Ansi.parserState = ansi::ParserState::InNumber;
    } else if (ch == '=' || ch == '?') {
        // Private-mode markers are kept only in the pending buffer.
    } else if (ch == ';') {
        if (Ansi.parserState == ansi::ParserState::AfterSeparator) {  // an empty parameter between two
            FlushPendingRaw();
            AnsiReset();
            return;
        }
        Ansi.parserState = ansi::ParserState::AfterSeparator;
        ++Ansi.paramCount;
        if (Ansi.paramCount > ansi::kParamSlots) {  // a sixth parameter
            FlushPendingRaw();
            AnsiReset();
        }
    } else {
        // Anything else, controls and ESC included, ends the sequence.
        ExecuteSequence(ch);
        AnsiReset();
    }
}

}  // namespace

void AnsiWriteLine(TextSpan text) {
    for (int i = 0; i < text.length; ++i) AnsiPutChar(text[i]);
    AnsiPutChar(kCr);
    AnsiPutChar(kLf);
}

void AnsiPutChar(uint8_t ch) {
    AppendPending(ch);
    switch (Ansi.parserState) {
        case ansi::ParserState::PlainText:
            if (ch == kEsc) {
                Ansi.parserState = ansi::ParserState::AfterEscape;
            } else if (ch == kLf) {
                // A line scrolled in at the bottom gets a black background.
                const uint8_t kept = TextAttribute();
                SetTextAttribute(kept & 0x0F);
                WriteChar(kLf);
                SetTextAttribute(kept);
            } else if (ch == kFf) {
                ClearScreen();
            } else if (ch == kBel) {
                Beep();
            } else {
                WriteChar(ch);
            }
            // The buffer holds only what arrives after an ESC.
            Ansi.pendingCount = 0;
            return;
        case ansi::ParserState::AfterEscape:
            if (ch == '[') {
                Ansi.parserState = ansi::ParserState::AfterBracket;
            } else {
                // The ESC is never shown; the character after it is written raw.
                FlushPendingRaw();
                AnsiReset();
            }
            return;
        case ansi::ParserState::AfterBracket:
        case ansi::ParserState::AfterSeparator:
        case ansi::ParserState::InNumber:
            PutInSequence(ch);
            return;
    }
}

void AnsiReset() {
    Ansi.pendingCount = 0;
    Ansi.paramCount = 1;
    for (int i = 0; i < ansi::kParamSlots; ++i) {
        Ansi.paramTexts[i].Clear();
        Ansi.paramMissing[i] = false;
    }
    Ansi.parserState = ansi::ParserState::PlainText;
    // paramValues keep their numbers until the next conversion.
}

void Beep() {
    StartTone(400);
    Pause(150);
    StartTone(300);
    Pause(100);
    StopTone();
}

void FlushPendingAsText() {
    uint8_t ch;
    while (TakePending(ch)) {
        if (ch == kFf)
            ClearScreen();
        else if (ch == kBel)
            Beep();
        else
            WriteChar(ch);  // LF here keeps the background
    }
}

void ExecuteSequence(uint8_t final) {
    ConvertParameters(final);
    // A command that ran leaves the pending buffer to AnsiReset.
    if (!RunCommand(final)) FlushPendingAsText();
}

const ansi::State& ansi::Inspect() { return Ansi; }

void AnsiRestart() { Ansi = StateAtStart(); }

void ansi::ResetForTest() {
    AnsiRestart();
    AnsiReset();
}
