// The seam between the emulated PC and whatever shows it. Two hosts implement
// these functions, chosen at link time: the terminal host (a real tty) and the
// simulation host (virtual time, scripted keys). The platform services call
// nothing else outside the machine.
#pragma once

#include <cstdint>

// Milliseconds since the program started, on the host's clock.
int64_t HostNow();

// Takes any input that has arrived, without waiting, into the keyboard buffer.
void HostPollInput();

// Waits until HostNow() reaches deadline, taking input into the keyboard buffer
// as it arrives (a key does not end the wait).
void HostWaitUntil(int64_t deadline);

// Waits until the keyboard buffer holds a code.
void HostWaitForKey();

// Shows the machine as it is now. Called by the platform when a frame is due
// and something changed.
void HostPresent();

// The console's own short bell (a BEL written to the console).
void HostBell();

// The speaker: a tone of hz hertz, or silence for 0.
void HostTone(int hz);

// Ends the program with an exit code, leaving the screen as it is.
[[noreturn]] void HostEnd(int code);

// The seed for the random generator: the time of day, unless the host fixes it.
uint32_t HostRandomSeed();

// Text for standard output (stream 1) or standard error (stream 2), written
// when the program ends, once the terminal is the user's again.
void HostDeferOutput(int stream, const char* text);
