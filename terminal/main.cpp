// tovaskel-apply: the program on a real terminal.
#include "app/run.h"

int main() { RunProgram(); }
