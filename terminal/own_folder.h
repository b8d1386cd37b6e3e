// Where this program is: the folder it was started from, so that what is
// installed beside it (the window program) is found wherever the prefix is.
#pragma once

#include <limits.h>

// This program's own folder, as an absolute path ending in '/', with the
// links that name the program followed to the real file: from the system where it tells (Linux's /proc,
// macOS, FreeBSD), else from argv[0] as FolderOfCommand finds it. False
// where neither tells.
bool OwnFolder(const char* argv0, char (&folder)[PATH_MAX]);

// The folder of the program that the command name started, found as a shell
// finds it: a name with a '/' is the file it names; a bare name is the first
// executable file of that name in the folders of path (PATH; an empty entry
// is the current folder). Links to the file are followed to the real one.
// False when there is none.
bool FolderOfCommand(const char* command, const char* path, char (&folder)[PATH_MAX]);
