// The run sequence: the modules' start-up, the main sequence and the two ways
// back out of the program.
#include "app/run.h"

#include "ansi/ansi.h"
#include "app/form.h"
#include "app/keywait.h"
#include "app/menu.h"
#include "app/record.h"
#include "effects/palette.h"
#include "effects/snapshot.h"
#include "effects/wipes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "screens/screens.h"

namespace {

// Module state
CursorShape ShapeAtStart;  // as the first read found it; put back on the way to the system
bool ShapeAtStartKnown;

void SetCursorOffBit(bool off) {
    CursorShape shape = GetCursorShape();
    if (!ShapeAtStartKnown) {
        ShapeAtStart = shape;
        ShapeAtStartKnown = true;
    }
    if (off)
        shape.start |= pc::kCursorOffBit;
    else
        shape.start &= static_cast<uint8_t>(~pc::kCursorOffBit);
    SetCursorShape(shape.start, shape.end);
}

}  // namespace

void HideCursor() { SetCursorOffBit(true); }

void ShowCursor() { SetCursorOffBit(false); }

void StartUpModules() {
    // The state of every module, in one place; the platform's is the host's
    // to reset (PlatformReset).
    AnsiRestart();
    for (pc::DacColour& entry : CapturedPalette) entry = {};
    ScreenSnapshot = {};
    ScrollPosition = 0;
    for (Text& answer : FormAnswers) answer.Clear();
    RecordRestart();
    ShapeAtStart = {};
    ShapeAtStartKnown = false;

    ConsoleStartUp();  // the platform's start-up
    // The snapshot module has no start-up of its own.
    AnsiReset();
    WipesStartUp();
}

void RunProgram() {
    StartUpModules();

    HideCursor();
    CapturePalette();
    CaptureScreen();
    RandomWipe();
    FadeOut(0);
    DrawScreen(1);
    FadeIn(10);
    TitleMenu();
    // 0 on the way back from the title menu; a record that could not be
    // created comes back this way too, and ends with its error code.
    EndProgram(RecordCreateError());
}

void LeaveToSystem() {
    RandomWipe();
    RestoreScreen();
    FadeIn(10);
    // The shell gets back the cursor it had: on this path nothing else turns
    // the cursor on again.
    SetCursorShape(ShapeAtStart.start, ShapeAtStart.end);
}

void FinishApplication() {
    RandomWipe();
    FadeOut(0);
    // Kept in the group's own records folder, the record needs no sending.
    DrawScreen(RecordsKeptInFolder() ? 4 : 3);
    FadeIn(10);
    EndProgram(0);
}
