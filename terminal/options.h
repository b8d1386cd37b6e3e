// The options of the command around the program; the program itself takes no
// arguments.
#pragma once

// Reads the command line. --help and --version print to standard output and
// end the process with status 0, before anything needs a terminal; anything
// else it does not know prints the usage on standard error and ends the
// process with status 2. --window never reaches it: the window launcher takes
// it first (terminal/window_launch.h).
void ReadCommandLine(int argc, char** argv);
