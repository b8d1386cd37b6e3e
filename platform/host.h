// The seam between the emulated PC and whatever shows it, in the one
// direction: what each host provides to the platform. Each host implements
// the Host functions below, chosen at link time: the terminal host
// (a real tty), the simulation host (virtual time, scripted keys), the web
// host (a browser page) and the window host (an SDL window). The
// program's modules reach a host only through the platform services, and the
// platform reaches it only through these functions, for the clock, the keys,
// the picture, the sound, the seed and the end. Two things go around the seam
// on purpose: the text files are the system's own (platform/files.cpp opens,
// writes and renames them in the current directory), and the trace goes to
// the FILE a host opens for it (platform/trace.h). What the platform gives a
// host in turn is in platform/host_services.h.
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

// The console's own bell (a BEL written to the console), from the program's
// millisecond at: the PC's beep of pc::kBellHz for pc::kBellSixtyFourths / 64
// s, as far as the host can sound it.
void HostBell(int64_t at);

// The speaker: a tone of hz hertz, or silence for 0, from the program's
// millisecond at. Within a run of pauses that is where the last pause ended,
// however late the host woke from it, so a tune keeps its time; otherwise it
// is HostNow().
void HostTone(int hz, int64_t at);

// A text file (the record) is complete under name in the current directory:
// written whole, on the disk and renamed into place.
void HostFileWritten(const char* name);

// Ends the program with an exit code, leaving the screen as it is, and hands
// on what was told (ToldAtEnd, platform/told.h).
[[noreturn]] void HostEnd(int code);

// The seed for the random generator: the time of day (TimeOfDaySeed in
// platform/host_services.h), unless the host fixes it.
uint32_t HostRandomSeed();
