// Drawing a stored screen: every line, first to last, through the ANSI
// interpreter. The lines themselves are in stored_screens.cpp.
#include "screens/screens.h"

#include "ansi/ansi.h"

void DrawScreen(int n) {
    const ScreenLine* lines = nullptr;
    int count = 0;
    switch (n) {
        case 1:
            lines = TitleScreen;
            count = kTitleScreenLines;
            break;
        case 2:
            lines = FormScreen;
            count = kFormScreenLines;
            break;
        case 3:
            lines = ClosingScreen;
            count = kClosingScreenLines;
            break;
        case 4:
            lines = ReceivedScreen;
            count = kReceivedScreenLines;
            break;
        default:
            return;  // no such screen: nothing is drawn
    }
    for (int i = 0; i < count; ++i) AnsiWriteLine(lines[i]);
}
