// The telnet layer of a door session (--door): between the connection on
// standard input and output and the key decoder and the renderer.
//
// Coming in, every telnet command is taken out (IAC sequences, option
// negotiations, subnegotiations, even when cut across reads), IAC IAC is the
// byte 0xFF, and a CR followed by NUL or LF is one CR, Enter. The window size
// comes from NAWS. Negotiation follows RFC 1143's Q method: we offer ECHO and
// SGA and ask for NAWS at the start, accept those, and refuse every other
// option either side asks for, so no loop of answers can start. (It answers
// as Debian's libtelnet does, which its tests hold it to; libtelnet itself is
// not linked, so that the program needs the C library alone and allocates
// nothing while it runs.)
//
// Going out, 0xFF is doubled and a CR that is not followed by LF is sent as
// CR NUL, as the protocol wants.
#pragma once

#include <cstddef>
#include <cstdint>

// What the protocol has to send at most between two reads of the
// connection; more is dropped (only a peer that floods us with requests gets
// there).
constexpr size_t kTelnetReplyBytes = 1024;

// A new session: the offers (WILL ECHO, WILL SGA, DO NAWS) wait in the
// replies.
void TelnetStart();

// Bytes read from the connection, in order: the applicant's own bytes go to
// data (never more than count of them), returns how many.
size_t TelnetFeed(const uint8_t* bytes, size_t count, uint8_t* data);

// Bytes the protocol has to send to the peer (answers to its negotiation),
// not yet taken; TelnetTakeReplies empties them.
size_t TelnetReplyLength();
const char* TelnetReplies();
void TelnetTakeReplies();

// The window size the peer told last (NAWS), when one came since the last
// call; a size of 0 in either direction is not taken.
bool TelnetTakeSize(int& columns, int& rows);

// The peer asked to interrupt (IAC IP).
bool TelnetInterruptAsked();

// Bytes for the connection: 0xFF doubled, a lone CR as CR NUL. out must hold
// 2 * count bytes. Safe in a signal handler.
size_t TelnetEscape(const char* bytes, size_t count, char* out);
