// The run sequence and its two ways out.
#pragma once

// Every module's state put back to where the program starts (at the program's
// own start this changes nothing; it lets one process run the program again
// and again, as the tests do), then the modules' start-up, in order: the
// platform's, the interpreter's, the wipes'.
void StartUpModules();

// The modules' start-up, then the main sequence; ends the program.
[[noreturn]] void RunProgram();
