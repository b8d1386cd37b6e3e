// A door session (--door): the applicant's connection on standard input and
// output, a socket or a pipe that a server (systemd's socket activation,
// inetd, socat, a bulletin-board system) hands over, taken as telnet
// (terminal/telnet.h). No terminal is opened and no tty mode is set; the
// terminal at the other end is taken as an ANSI-BBS one and asked nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "vt/render.h"

// Whether this is a door session (set before the host starts).
void DoorSet(bool on);
bool DoorOn();
// The connection is a board's (a drop file came with it): the board goes on
// with the caller once the program ends, so the program leaves it open and
// as it found it, rather than ending it.
void DoorSetBoards(bool boards);
// A board's connection gets back the flags it came with (blocking); for the
// program's own way out by a signal, after its last bytes. Nothing for a
// connection that is the program's own.
void DoorGiveBack();

// Takes the connection: standard input and output, which must not be a
// terminal (the program ends with status 2 and a line on standard error when
// they are). The descriptors, non-blocking, go to in and out; the telnet
// offers wait in the telnet layer's replies. At the end of the program the
// connection is closed gently, so that the last screen reaches the peer (a
// board's is left to the board).
void DoorOpen(int& in, int& out);

// The peer's address and port as text ("192.0.2.7:4711", "[2001:db8::1]:23"):
// the socket's own peer, or what socat or systemd say of it; "" when none is
// known (a pipe, a socket pair).
const char* DoorPeer();

// The terminal at the other end: code page 437, the sixteen colours with the
// bright foreground as bold and no bright background, the cursor only shown
// or hidden, 80 x 25 until the peer tells its size.
RenderTerminal DoorTerminal();

// What came from the connection, through the telnet layer: the applicant's
// bytes, in place (never more than count). Ctrl-C, or the peer's interrupt,
// sets interrupt; Ctrl-Z and Ctrl-\ are dropped (a door has no job control).
// A new window size sets resized. What the protocol answers waits in the
// telnet layer's replies.
struct DoorEvents {
    bool interrupt = false;
    bool resized = false;
};
size_t DoorTakeInput(uint8_t* bytes, size_t count, DoorEvents& events);

// The window size the peer told last, 80 x 25 until it tells one.
void DoorSize(int& columns, int& rows);

// Bytes for the connection, escaped for telnet and handed to send in pieces.
void DoorSend(const char* bytes, size_t length, void (*send)(const char*, size_t));

// Escapes bytes made at start for a signal handler to send whole; out must
// hold twice the length. Returns the escaped length.
size_t DoorEscapeForLater(const char* bytes, size_t length, char* out);
