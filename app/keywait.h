// The key wait and its scrolling message on row 24.
#pragma once

#include <array>
#include <cstdint>

constexpr int kScrollMessageLength = 682;

// The message that runs through the window while the program waits for a key;
// [0] is character 1. It wraps from its last character to its first.
extern const std::array<uint8_t, kScrollMessageLength> ScrollMessage;
// The position last shown (1..682), or 0 at start and just after a wrap.
int16_t ScrollPosition();
// The key wait's state as the program starts: position 0; or, for a test
// at the wrap, the position given.
void KeyWaitReset(int16_t position = 0);

// Animates the message until a key is waiting, then returns its code: an
// extended key gives 0 on one call and its scan code on the next.
uint8_t WaitKey();
// Shows frames of the message until a key is waiting; the cursor is put back.
void ScrollUntilKey();
