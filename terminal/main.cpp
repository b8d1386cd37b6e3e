// tovaskel-apply: the program on a real terminal.
#include "app/run.h"
#include "terminal/host_terminal.h"
#include "terminal/options.h"
#include "terminal/service.h"
#include "terminal/window_launch.h"

int main(int argc, char** argv) {
    // --window, or a desktop without a terminal: the window program instead.
    LaunchWindowIfWanted(argc, argv);
    ReadCommandLine(argc, argv);
    StartService(CommandLineOptions());
    TerminalHostStart();
    RunProgram();
}
