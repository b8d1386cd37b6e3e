// The session of an applicant served by the group: the limits that end a
// session nobody uses, how it ended, the one line it leaves in the group's
// log, and its place among the sessions that share a records folder.
//
// A host starts the session, tells it who is on the other end, reports each
// key, asks for the next limit's deadline while it waits, and reports the end
// once, on every way out. Nothing here writes to standard error: in service
// use that is the applicant's screen.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// How a session ended, as the log names it.
enum class SessionOutcome {
    Saved,      // the record was written and the closing screen shown
    WentBack,   // back to the system from the title menu, nothing saved
    Idle,       // no key for the idle limit
    TimeLimit,  // the session's time was up
    HungUp,     // the connection went (or SIGHUP)
    Signal,     // ended by another signal; the number goes with it
    Error,      // ended with an error code (a record that could not be made)
    NoPlace,    // every place was taken; the session never began
};

// The limit that has come, if any.
enum class SessionLimit { None, Idle, Time };

constexpr int kLogHandleCharacters = 64;  // of a handle, in the log line
constexpr int kPeerBytes = 64;
constexpr int kNodeBytes = 32;

// Starts the session's clock: nowMs on the host's clock, and the wall clock
// for the log line. Forgets any earlier session (the tests run many).
void SessionStart(int64_t nowMs);

// The log to append the session's line to; nullptr or "" for none. Whether
// it can be written is found out now, with the reason in why.
bool SessionSetLog(const char* path, char* why, size_t whySize);

// Who is on the other end: "local" until told. From SSH_CLIENT ("address
// port port"), from a socket's peer address, or as given.
void SessionSetPeerFromSshClient(const char* sshClient);
void SessionSetPeerAddress(const sockaddr* address, socklen_t length);
void SessionSetPeer(const char* peer);
const char* SessionPeer();

// The node of a bulletin board's door, for the log; none until told.
void SessionSetNode(const char* node);

// The limits, in milliseconds on the host's clock; 0 for none. The idle one
// runs from the last key (or the start), the time one from the start.
void SessionSetLimits(int64_t idleMs, int64_t timeMs);
void SessionNoteKey(int64_t nowMs);
// The record is saved: from here the session ends by itself, and no limit
// cuts its closing screen short or calls it unsaved.
void SessionNoteSaved();
// When the first limit comes (INT64_MAX for never), and which it is.
int64_t SessionLimitDeadline();
SessionLimit SessionLimitReached(int64_t nowMs);
// The one line shown to the applicant when a limit ends the session, with
// its line end: "\r\n" for a connection that wants it.
const char* SessionLimitNotice(SessionLimit limit, bool crlf);

// The handle as typed (code page 437), for the log line.
void SessionSetHandle(const uint8_t* handle, int length);

// Ends the session: appends its line to the log (once; later calls do
// nothing). number is the signal or the error code where the outcome has
// one; status is the process's exit status; record the name of the record
// written ("" for none). Safe to call on the way out after a signal.
void SessionEnd(SessionOutcome outcome, int number, int status, const char* record, int64_t nowMs);

// The log line itself, for the tests: what SessionEnd appends, from the
// fields given. Returns its length (the line ends with "\n").
struct SessionLine {
    int64_t startSeconds;  // since 1970, UTC
    long pid;
    const char* peer;
    const char* node;  // "" for none
    const uint8_t* handle;
    int handleLength;
    SessionOutcome outcome;
    int number;
    const char* record;
    int status;
    int64_t lengthMs;
};
constexpr size_t kLogLineBytes = 1024;
size_t SessionFormatLine(const SessionLine& line, char* out, size_t size);

// A place among at most max sessions that share folder: a lock on one of
// the files ".place-1" ... ".place-<max>" there, held until the process ends.
// The place taken (1..max), 0 when every one is taken, -1 when the folder
// cannot hold the locks (errno says why).
int SessionTakePlace(const char* folder, int max);
// The line the session that finds no place sees, with its line end.
const char* SessionNoPlaceNotice(int max, bool crlf);

// The status of a session that was refused a place, and of one ended by a
// limit.
constexpr int kNoPlaceStatus = 75;
constexpr int kLimitStatus = 124;
