// The options of the command around the program; the program itself takes no
// arguments.
#pragma once

// Reads the command line. --help and --version print to standard output and
// end the process with status 0, before anything needs a terminal; anything
// else it does not know prints the usage on standard error and ends the
// process with status 2. --window never reaches it: the window launcher takes
// it first (terminal/window_launch.h).
// --door makes this a door session (terminal/door.h); --dropfile FILE reads a
// board's DOOR32.SYS, which must be usable: otherwise a line on standard error
// and status 2, or for a plain ASCII caller a line to the caller and status 1.
void ReadCommandLine(int argc, char** argv);

struct DropFile;
// The drop file given, read; nullptr when none was.
const DropFile* TheDropFile();
