// Not built yet: the application flow's own issue replaces this.
#include "app/form.h"

Text FormAnswers[kFormFieldCount];
const FormField FormFields[kFormFieldCount] = {};
const uint8_t EraseMark[2] = {0xF9, 8};

void RunForm() {}
bool EditField(Text&, int16_t, int, int16_t) { return false; }
uint8_t CellAttribute() { return 0; }
