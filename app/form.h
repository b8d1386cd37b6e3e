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

extern Text FormAnswers[kFormFieldCount];  // [0] is answer 1
extern const FormField FormFields[kFormFieldCount];
extern const uint8_t EraseMark[2];

void RunForm();
bool EditField(Text& answer, int16_t x, int row, int16_t limit);  // true after Esc
uint8_t CellAttribute();
