// tovaskel-apply: the program on a real terminal.
#include "app/run.h"
#include "terminal/host_terminal.h"
#include "terminal/options.h"

int main(int argc, char** argv) {
    // Where the window host is built, line.window hands the program over to it.
    [[maybe_unused]] const CommandLine line = ReadCommandLine(argc, argv);
    TerminalHostStart();
    RunProgram();
}
