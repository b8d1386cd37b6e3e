// What the platform gives every host, the other direction of the seam of
// platform/host.h: the reset before a run, the seed of the time of day, and
// what the program told for the end (platform/told.h), which the host hands
// on once the terminal is the user's again.
#pragma once

#include <cstdint>

#include "platform/told.h"

// The shortest time between two presents that are not forced by a pause: the
// console presents no more often, and no host draws more often.
constexpr int kFrameIntervalMs = 16;

// Called before the program starts (and by the simulation host before each
// run), it powers the machine on and puts the console back to where a program
// starts: no pause schedule, no present remembered, attribute and random seed
// 0, no cursor shape noted, nothing told, no file open.
void PlatformReset();

// The seed of the time of day, given in microseconds since 1970 (by
// default the system's clock).
uint32_t TimeOfDaySeed(int64_t microseconds);
uint32_t TimeOfDaySeed();
