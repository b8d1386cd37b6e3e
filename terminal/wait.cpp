/*
 * Waits for events on a set of descriptors through poll, ppoll or select, and makes close-on-exec
 * pipes. WaitForEvents takes the call fixed at build time, while WaitForEventsWith lets the caller
 * name one. Each variant takes nanoseconds, with a negative timeout meaning no limit, and returns
 * as poll does: a count of entries, 0 on timeout, or -1 with errno.
 */
#include "terminal/wait.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

int WaitWithPoll(pollfd* fds, int count, int64_t timeoutNs) {
    int ms = -1;
    if (timeoutNs >= 0) {
        // Rounded up, so 1 ns waits 1 ms and 1500000 ns waits 2 ms; rounded down, a short wait
        // would become 0 and a caller's loop would spin.
        const int64_t wholeMs = (timeoutNs + 999999) / 1000000;
        ms = wholeMs > INT_MAX ? INT_MAX : static_cast<int>(wholeMs);
    }
    return poll(fds, static_cast<nfds_t>(count), ms);
}

#ifdef TOVASKEL_HAVE_PPOLL
int WaitWithPpoll(pollfd* fds, int count, int64_t timeoutNs) {
    timespec timeout;
    if (timeoutNs >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
        timeout.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
    }
    return ppoll(fds, static_cast<nfds_t>(count), timeoutNs >= 0 ? &timeout : nullptr, nullptr);
}
#endif

int WaitWithSelect(pollfd* fds, int count, int64_t timeoutNs) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    int highest = -1;
    for (int i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd < 0) continue;
        // FD_SET on a descriptor this high would write past the end of the set.
        if (fds[i].fd >= FD_SETSIZE) {
            errno = EINVAL;
            return -1;
        }
        if (fds[i].events & POLLIN) FD_SET(fds[i].fd, &readable);
        if (fds[i].events & POLLOUT) FD_SET(fds[i].fd, &writable);
        if ((fds[i].events & (POLLIN | POLLOUT)) && fds[i].fd > highest) highest = fds[i].fd;
    }
    timeval timeout;
    if (timeoutNs >= 0) {
        const int64_t us = (timeoutNs + 999) / 1000;
        timeout.tv_sec = static_cast<time_t>(us / 1000000);
        timeout.tv_usec = static_cast<suseconds_t>(us % 1000000);
    }
    // With nothing to watch, highest is still -1, so select gets 0 descriptors and just sleeps out
    // the timeout.
    const int ready = select(highest + 1, &readable, &writable, nullptr, timeoutNs >= 0 ? &timeout : nullptr);
    // One closed descriptor makes select fail as a whole, so each is probed to find which.
    if (ready < 0 && errno == EBADF) {
        // As poll does: a descriptor that is not open is told, not an error.
        int told = 0;
        for (int i = 0; i < count; ++i)
            if (fds[i].fd >= 0 && fcntl(fds[i].fd, F_GETFD) < 0) {
                fds[i].revents = POLLNVAL;
                ++told;
            }
        if (told > 0) return told;
        errno = EBADF;
    }
    if (ready <= 0) return ready;
    int withEvents = 0;
    for (int i = 0; i < count; ++i) {
        if (fds[i].fd < 0) continue;
        if (FD_ISSET(fds[i].fd, &readable)) fds[i].revents |= POLLIN;
        if (FD_ISSET(fds[i].fd, &writable)) fds[i].revents |= POLLOUT;
        // Counts entries, not events: a descriptor both readable and writable adds 1 here, though
        // select counts it twice.
        if (fds[i].revents) ++withEvents;
    }
    return withEvents;
}

}  // namespace

WaitCall BuildWaitCall() {
#if defined(TOVASKEL_WAIT_SELECT)
    return WaitCall::Select;
#elif defined(TOVASKEL_WAIT_POLL) || !defined(TOVASKEL_HAVE_PPOLL)
    return WaitCall::Poll;
#else
    return WaitCall::Ppoll;
#endif
}

int WaitForEventsWith(WaitCall call, pollfd* fds, int count, int64_t timeoutNs) {
    switch (call) {
        case WaitCall::Select:
            return WaitWithSelect(fds, count, timeoutNs);
        // In a build without ppoll this case falls through to poll.
        case WaitCall::Ppoll:
#ifdef TOVASKEL_HAVE_PPOLL
            return WaitWithPpoll(fds, count, timeoutNs);
#endif
        case WaitCall::Poll:
            break;
    }
    return WaitWithPoll(fds, count, timeoutNs);
}

int WaitForEvents(pollfd* fds, int count, int64_t timeoutNs) {
    return WaitForEventsWith(BuildWaitCall(), fds, count, timeoutNs);
}

bool OpenPipe(int ends[2], bool nonBlocking) {
    if (pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        const int status = fcntl(ends[i], F_GETFL);
        // The flag stays off a dup2 copy, so RunToDeadline's child keeps its standard output but
        // not the pipe's original ends.
        if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0 ||
            (nonBlocking && (status < 0 || fcntl(ends[i], F_SETFL, status | O_NONBLOCK) != 0))) {
            // close may change errno, and the caller should see why fcntl failed.
            const int saved = errno;
            close(ends[0]);
            close(ends[1]);
            errno = saved;
            return false;
        }
    }
    return true;
}
