// The run sequence and its two ways out.
#pragma once

// The modules' start-up, in order: the platform's, the interpreter's, the wipes'.
void StartUpModules();

// The modules' start-up, then the main sequence; ends the program.
[[noreturn]] void RunProgram();

void HideCursor();
void ShowCursor();
void LeaveToSystem();                  // returns to its caller
[[noreturn]] void FinishApplication();  // ends the program
