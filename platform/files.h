// Text files in the current directory, in the manner of a DOS run time's text
// files: one open at a time, lines ended with CR LF, errors kept as codes for
// StopOnIoError.
#pragma once

#include <cstdint>

int CreateTextFile(const uint8_t* name, int length);  // 0, or the error code (cleared)
void WriteTextLine(const uint8_t* text, int length);  // the text and CR LF
void CloseTextFile();
// Ends the program with the run-time error report if the last write or close
// left an error code; the place is this call's site (its source file and
// line, which the defaults take from the caller).
void StopOnIoError(const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Why the last CreateTextFile failed, for a message once the program has
// ended: the file's name as the file system sees it and the reason. Empty
// when it succeeded.
const char* LastCreateFailure();
