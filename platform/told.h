// What the program tells for the end: lines for standard output (stream 1)
// or standard error (stream 2) that nothing shows on the screen, kept until
// the program has ended and the terminal is the user's again, when the host
// hands them on: the run-time error report of the text files, and the lines
// of TellAtEnd.
#pragma once

// Up to kToldBytes of each stream are kept.
constexpr int kToldBytes = 4096;

// The program's side.
// A line for standard error.
void TellAtEnd(const char* line);
// The same for either stream.
void TellAtEndOn(int stream, const char* text);

// The host's side.
// What was told on a stream since the reset.
const char* ToldAtEnd(int stream);
// Writes what was told to file descriptors 1 and 2, and forgets it, so that a
// second way out writes nothing twice.
void WriteToldAtEnd();

// Nothing told (part of PlatformReset).
void ToldReset();
