// Text files in the current directory, in the manner of a DOS run time's text
// files: one open at a time, lines ended with CR LF, errors kept as codes for
// StopOnIoError.
#pragma once

#include <cstdint>

// No file open and nothing written or failed yet (part of PlatformReset). The
// records folder is the host's setting, made before the start, and stays.
void FilesReset();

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

// Records kept for the group in a folder of their own: each is written into
// folder and never replaces a record already there. The first free name of
// <name>.app, <name>-2.app, <name>-3.app ... is taken, atomically, so two
// records saved at the same moment under one name get two files; each is
// private to the user (mode 0600). nullptr or "" (the default): the current
// directory, where a record replaces an earlier one of its name.
void SetRecordsFolder(const char* folder);
bool RecordsKeptInFolder();

// The name of the last record written whole, as the file system has it and
// without the folder; "" when none was.
const char* LastRecordName();
