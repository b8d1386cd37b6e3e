// The terminal host: the emulated PC on the controlling terminal.
#pragma once

// Takes the terminal (raw mode, the alternate screen) and powers the machine
// on. Without a terminal it says so and ends the program with status 1.
void TerminalHostStart();
