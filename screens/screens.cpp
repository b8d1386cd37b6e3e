// Not built yet: the screen library's own issue replaces this no-op.
#include "screens/screens.h"

const ScreenLine TitleScreen[kTitleScreenLines] = {};
const ScreenLine FormScreen[kFormScreenLines] = {};
const ScreenLine ClosingScreen[kClosingScreenLines] = {};

void DrawScreen(int) {}
