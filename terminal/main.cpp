// tovaskel-apply: the program on a real terminal.
#include "app/run.h"
#include "terminal/host_terminal.h"
#include "terminal/window_launch.h"

int main(int argc, char** argv) {
    LaunchWindowIfWanted(argc, argv);
    TerminalHostStart();
    RunProgram();
}
