// The options of the command around the program; the program itself takes no
// arguments.
#pragma once

struct CommandLine {
    bool window = false;  // --window: the program in a window of its own
};

// Reads the command line. --help and --version print to standard output and
// end the process with status 0, before anything needs a terminal; anything
// else it does not know prints the usage on standard error and ends the
// process with status 2.
CommandLine ReadCommandLine(int argc, char** argv);
