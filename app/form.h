// The form: fifteen single-line fields filled in order.
#pragma once

#include <cstdint>

#include "platform/text.h"

constexpr int kFormFieldCount = 15;

struct FormField {
    int slot;       // answer slot, 1..15
    int16_t x;      // input begins at column x + 4
    int row;        // screen row
    int16_t limit;  // characters are taken while the length is at most limit - x
};

// Answer slot 1..15 as typed so far.
const Text& FormAnswer(int slot);
// The form's state as the program starts: every answer empty.
void FormReset();
extern const FormField FormFields[kFormFieldCount];
// Blanks out an erased character: the small bullet, then BS back onto it.
extern const uint8_t EraseMark[2];

#include "app/record.h"

// Fades the form screen in, runs the fields and saves the record once Esc or
// the last Enter ends them; what became of the record.
SaveOutcome RunForm();
// Fills answer on the given row; true when Esc ended the form (the record is
// saved next).
bool EditField(Text& answer, int16_t x, int row, int16_t limit);
// The attribute of the screen cell under the cursor.
uint8_t CellAttribute();
