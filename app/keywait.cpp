// Not built yet: the application flow's own issue replaces this.
#include "app/keywait.h"

#include "platform/console.h"

const uint8_t ScrollMessage[kScrollMessageLength] = {};
int16_t ScrollPosition = 0;

uint8_t WaitKey() { return ReadKeyCode(); }
void ScrollUntilKey() {}
