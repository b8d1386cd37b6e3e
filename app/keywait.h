// The key wait and its scrolling message on row 24.
#pragma once

#include <cstdint>

constexpr int kScrollMessageLength = 682;

extern const uint8_t ScrollMessage[kScrollMessageLength];  // [0] is character 1
extern int16_t ScrollPosition;

uint8_t WaitKey();
void ScrollUntilKey();
