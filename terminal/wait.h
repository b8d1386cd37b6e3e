// How the terminal host sleeps until a descriptor is ready or a time comes,
// and the pipes it wakes itself with, in calls that every POSIX system has.
// Signals reach a wait through the self-pipe among its descriptors, so no
// signal mask is changed around it. The call is chosen when building:
// Linux's ppoll where the system declares it (to the nanosecond), else poll,
// or select where poll does not take terminals (macOS) or where
// TOVASKEL_WAIT=select asks for it.
#pragma once

#include <poll.h>

#include <cstdint>

enum class WaitCall { Ppoll, Poll, Select };

// The call this build waits with.
WaitCall BuildWaitCall();

// As poll() does: waits until one of the descriptors has one of its events,
// or timeoutNs have passed (a negative timeout: for ever), and gives the
// count of descriptors with events in revents, 0 at the timeout, or -1 with
// errno (EINTR when a signal came). A negative descriptor is passed over.
// The timeout is rounded up to what the call can wait, so a wait never ends
// before it. With select, a descriptor asked for no event tells nothing,
// and a hang-up shows as POLLIN (the read then tells it).
int WaitForEvents(pollfd* fds, int count, int64_t timeoutNs);

// The same with the call named (for tests); Ppoll is Poll where the system
// has none.
int WaitForEventsWith(WaitCall call, pollfd* fds, int count, int64_t timeoutNs);

// A pipe whose two ends are closed on exec, and which do not block when
// nonBlocking; false with errno when it cannot be had.
bool OpenPipe(int ends[2], bool nonBlocking);
