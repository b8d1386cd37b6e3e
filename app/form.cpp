// The form: each field is typed over the placeholder cells that the form
// screen draws behind its label, and each typed character takes the colour of
// the placeholder it covers.
#include "app/form.h"

#include "app/keywait.h"
#include "app/record.h"
#include "effects/palette.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "screens/screens.h"

namespace {

constexpr int kFormScreen = 2;
constexpr uint8_t kFadePauseMs = 10;
constexpr int kInputOffset = 4;  // a field's input begins at column x + 4
constexpr uint8_t kBs = 8;        // written to the console: one column left

}  // namespace

namespace {

// Module state
struct FormState {
    Text answers[kFormFieldCount];  // [0] is answer 1
};
FormState State;

}  // namespace

const Text& FormAnswer(int slot) { return State.answers[slot - 1]; }

void FormReset() { State = {}; }

// The rows walked in order. The label before each field on the form screen is
// given on the right; fields 4 and 8 take two characters.
const FormField FormFields[kFormFieldCount] = {
    {1, 28, 5, 52},    // realname:
    {2, 28, 6, 50},    // handle:
    {3, 28, 7, 50},    // e-mail:
    {4, 37, 8, 38},    // age: [
    {5, 28, 9, 50},    // voice #:
    {6, 27, 10, 49},   // affilz:
    {7, 30, 11, 52},   // past affilz:
    {8, 45, 12, 46},   // yearz of drawing: [
    {9, 20, 14, 51},   // why do you want to join?, seven lines
    {10, 20, 15, 51},
    {11, 20, 16, 51},
    {12, 20, 17, 51},
    {13, 20, 18, 51},
    {14, 20, 19, 51},
    {15, 20, 20, 51},
};

const uint8_t EraseMark[2] = {0xF9, kBs};

SaveOutcome RunForm() {
    FadeOut(kFadePauseMs);
    DrawScreen(kFormScreen);  // while the palette is black
    FadeIn(kFadePauseMs);
    ShowCursor();
    for (const FormField& field : FormFields)
        if (EditField(State.answers[field.slot - 1], field.x, field.row, field.limit)) break;
    return SaveApplication();
}

bool EditField(Text& answer, int16_t x, int row, int16_t limit) {
    MoveCursor(x + kInputOffset + answer.length, row);
    answer.Clear();
    // The answer takes characters while its length is at most room.
    const int room = limit - x;

    uint8_t code;
    do {
        code = WaitKey();
        if (code == pc::kKeyEsc) return true;
        // The colour of the cell at the input position, which also undoes the
        // colours the key wait leaves behind.
        SetTextAttribute(CellAttribute());
        MoveCursor(x + kInputOffset + answer.length, row);
        switch (code) {
            case pc::kKeyBackspace:
                if (answer.length > 0) {
                    WriteChar(kBs);  // onto the last character
                    SetTextAttribute(CellAttribute());
                    WriteChar(EraseMark[0]);
                    WriteChar(EraseMark[1]);
                    answer.RemoveLast();
                }
                break;
            case pc::kKeyEnter:
                break;
            case pc::kExtendedKey:
                // An extended key has no meaning in a field: its scan code is
                // taken too, and neither is stored nor shown.
                WaitKey();
                break;
            default:
                if (answer.length <= room) {
                    WriteChar(code);
                    answer.Append(code);
                }
                break;
        }
    } while (code != pc::kKeyEnter);
    return false;
}

uint8_t CellAttribute() { return ReadCellAtCursor().attribute; }
