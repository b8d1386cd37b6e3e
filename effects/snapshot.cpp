// Not built yet: the effects' own issue replaces these no-ops.
#include "effects/snapshot.h"

ScreenSnapshotData ScreenSnapshot;

void CaptureScreen() {}
void RestoreScreen() {}
