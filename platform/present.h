// When the machine is shown: the platform asks the host to present at the
// moments a person could see the screen, never more often than it changes.
#pragma once

#include <cstdint>

// The shortest time between two presents that are not forced by a pause.
constexpr int kFrameIntervalMs = 16;

// Presents if anything visible changed since the last present.
void PresentChanged();
// Presents if anything changed and a frame interval has passed since the last.
void PresentIfDue();
