// The window program in place of the terminal one: tovaskel-apply --window,
// or tovaskel-apply started with no terminal on a desktop (from a launcher).
#pragma once

// Replaces this process with tovaskel-apply-window when --window is among the
// arguments (the others are passed on), or when there are none, no terminal
// and a display. Returns when the program is to run on the terminal. With
// --window and no window program it says why and ends: with status 2 where
// none was built, 1 where it cannot be found or started.
void LaunchWindowIfWanted(int argc, char** argv);
