// tovaskel-apply: the program on a real terminal.
#include "app/run.h"
#include "terminal/host_terminal.h"

int main() {
    TerminalHostStart();
    RunProgram();
}
