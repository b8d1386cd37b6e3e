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

// Back to the system: the screen found at start, and the cursor it had.
void LeaveToSystem() {
    RandomWipe();
    RestoreScreen();
    FadeIn(10);
    // The shell gets back the cursor it had: on this path nothing else turns
    // the cursor on again.
    RestoreCursorAtStart();
}

// The closing screen, left on the screen at the end.
void ShowClosingScreen() {
    RandomWipe();
    FadeOut(0);
    // Kept in the group's own records folder, the record needs no sending.
    DrawScreen(RecordsKeptInFolder() ? 4 : 3);
    FadeIn(10);
}

}  // namespace

void StartUpModules() {
    // Every module's state back to where the program starts, each through
    // its own reset; the platform's are the host's to call (PlatformReset).
    AnsiRestart();
    PaletteReset();
    SnapshotReset();
    KeyWaitReset();
    FormReset();
    RecordReset();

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
    // How the program ends is decided here alone: the closing screen once the
    // record is saved; otherwise back to the system, ending with 0 when the
    // menu chose it, or with the error code of a record that could not be
    // created.
    if (TitleMenu() == MenuChoice::Join && RunForm() == SaveOutcome::Saved) {
        ShowClosingScreen();
        EndProgram(0);
    }
    LeaveToSystem();
    EndProgram(RecordCreateError());
}
