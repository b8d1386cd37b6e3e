// The drop file a bulletin-board system leaves for a door: DOOR32.SYS, eleven
// lines of text (comm type, comm handle, baud rate, board software, user
// record, real name, handle, security level, minutes left, emulation, node).
// The program takes from it the time the caller has left, whether the
// caller's terminal shows ANSI, and the node for the log; the rest is read
// but not used.
#pragma once

#include <cstddef>

constexpr size_t kDropTextBytes = 64;  // a name kept from the file, cut there
constexpr size_t kDropFileBytes = 4096;  // a longer file is not a drop file

// The emulations a board tells; every one but plain ASCII takes ANSI.
enum class DropEmulation : int { Ascii = 0, Ansi = 1, Avatar = 2, Rip = 3, MaxGraphics = 4 };

struct DropFile {
    int commType = 0;     // 0 local, 1 serial, 2 telnet
    long commHandle = 0;  // the board's own number for the connection
    long baud = 0;
    char board[kDropTextBytes] = {};  // the board's software and version
    long userRecord = 0;
    char realName[kDropTextBytes] = {};
    char handle[kDropTextBytes] = {};
    long security = 0;
    int minutesLeft = 0;
    DropEmulation emulation = DropEmulation::Ansi;
    int node = 0;
};

// Reads a drop file's text (lines end in CR LF or LF). False, with why it
// cannot be used in why, when a line is missing or a number is not one.
bool ParseDropFile(const char* text, size_t length, DropFile& out, const char*& why);

// Reads the file at path; false, with why (the system's reason or the
// parser's), when it cannot be read or used.
bool ReadDropFile(const char* path, DropFile& out, const char*& why);
