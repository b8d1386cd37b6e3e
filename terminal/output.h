// Output to the terminal, which the program never waits for: bytes go out
// without blocking, and what the terminal has not taken yet waits in a queue
// of our own. The link is learnt as it goes: how fast the terminal takes
// bytes and how many the tty holds, so that a frame can wait until the bytes
// before it have been taken instead of waiting in the tty behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vt/render.h"

// Nothing queued, no answer awaited, nothing known of the link (at the host's
// start).
void OutputReset();

// The buffer a frame, or any other long sequence, is put together in before
// it is written: kRenderBufferBytes.
char* FrameBuffer();

// Bytes for the terminal, after any that wait; what it does not take now waits.
// In a door session they are escaped for telnet on their way.
void WriteTty(const char* bytes, size_t length);
// What the telnet layer has to say to a door's peer, as it is, after what waits.
void WriteTelnetReplies();
// Hands the queue to the terminal as far as it takes it; true when it is empty.
bool Flush();
bool QueueEmpty();

// A frame's bytes, written as WriteTty does; the frame is on its way until
// the queue is empty (FrameOnItsWay).
void WriteFrame(const char* bytes, size_t length);
bool FrameOnItsWay();

// Whether the terminal is still taking earlier bytes out of the tty, so that
// a frame had better wait; and when it will have taken them (ns), or when a
// wait for its acknowledgement gives up (INT64_MAX: when its answer comes).
bool TerminalBehind(int64_t now);
int64_t TerminalCaughtUpAt();
// What the tty holds is measured from here on, unless it is known already.
void MeasureLinkFromHere();

// Acknowledgements, for a terminal that answered DA1 at start: a request for
// its device attributes goes after each large frame, and the terminal
// answers only once it has read every byte before it. Until the answer has
// come the next frame waits (TerminalBehind), so the terminal holds at most
// about one frame unread from the first frame on, long before the tty could
// be found full and the link's rate learnt. Where the answers after large
// frames come as soon as the answer to the questions at start did
// (roundTripNs), the link is far but fast (SSH across the world): a round
// trip's worth of frames goes on meanwhile, and only a late answer is
// awaited. Small frames (the message, a typed character) ask nothing and
// wait for nothing.
void AcknowledgeFrames(bool on, int64_t roundTripNs);
// After a frame of this many bytes: the request, where it is wanted.
void AskAcknowledgement(size_t frameBytes);
// The key decoder's count of DA1 answers read (KeysDeviceAnswers).
void NoteAcknowledgements(int64_t answers);
// Requests made from here on are counted from the decoder's count now.
void ForgetAcknowledgements(int64_t answers);
// On the way back at once: the frame bytes that the tty still holds while an
// answer is owed are dropped, requests with them, so that the terminal is
// not asked what it would answer to the shell; true when it had any (the
// sequences that give the terminal back then end a frame cut short).
bool DropUnacknowledged();
// On the way back: the answers still owed are read from the tty (and
// whatever keys came with them dropped), for at most this long, so that none
// reaches the shell after the program.
void AwaitAcknowledgements(int64_t patienceNs);

// Safe in a signal handler, from here on.
// Writes what the tty takes now; whether it took it all.
bool WriteNow(const char* bytes, size_t length);
// Bytes that must reach the terminal now, ahead of whatever our queue holds
// (it is dropped). When the tty has no room for them, the tty's own queue is
// dropped too, whatever it cut: the bytes start with Esc, which ends any
// sequence they land in.
void WriteAhead(const char* bytes, size_t length);
// Our queue dropped, and no frame on its way.
void DropQueue();
