// The terminal renderer's bytes in the simulation: for --terminal-bytes, and
// for tests that feed them to a terminal emulator present by present.
#pragma once

#include <cstddef>
#include <string>

// The bytes of the terminal renderer, when asked for (--terminal-bytes).
bool SimOpenTerminalBytes(const char* path, std::string& error);
void SimTerminalBytesPresent();
// The last frame and the way back; false when the file could not be written
// whole (a full disk, /dev/full).
bool SimCloseTerminalBytes();

// Called with the bytes of every present (and of the start and the end) as
// they are made, with or without a file; nullptr stops it.
using TerminalBytesObserver = void (*)(const char* bytes, size_t length);
void SimObserveTerminalBytes(TerminalBytesObserver observer);

// Starts the renderer on an 80 x 25 truecolor UTF-8 terminal without a file,
// for an observer.
void SimStartTerminalBytes();
