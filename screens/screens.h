// The program's stored screens and the operation that draws one.
#pragma once

#include <cstdint>

#include "platform/text.h"

using ScreenLine = FixedText<110>;

constexpr int kTitleScreenLines = 30;
constexpr int kFormScreenLines = 24;
constexpr int kClosingScreenLines = 24;
constexpr int kReceivedScreenLines = 24;

extern const ScreenLine TitleScreen[kTitleScreenLines];
extern const ScreenLine FormScreen[kFormScreenLines];
extern const ScreenLine ClosingScreen[kClosingScreenLines];
// The closing screen where the records are kept for the group: the same art
// and frame, saying that the answers have reached it.
extern const ScreenLine ReceivedScreen[kReceivedScreenLines];

// 1 the title screen, 2 the form screen, 3 the closing screen, 4 the closing
// screen of a records folder; any other n draws nothing.
void DrawScreen(int n);
