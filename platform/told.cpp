/*
 * Collects text for each stream in a fixed buffer while the program runs, and writes it out when
 * the host asks. TellAtEnd and TellAtEndOn append, ToldAtEnd reads in place, and WriteToldAtEnd
 * writes stream 1, then stream 2, emptying each.
 */
#include "platform/told.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

namespace {

// What was told for the end, by stream (1, 2), each NUL-terminated.
struct Told {
    char text[kToldBytes + 1];
    int length;
};

// Module state
struct ToldState {
    Told streams[2];  // 1 and 2
};
ToldState State;

Told& ToldOn(int stream) { return State.streams[stream == 2 ? 1 : 0]; }

void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A non-blocking descriptor has no room: wait up to 100 ms for some, then try again
            // rather than spin.
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return;  // the stream is gone
        }
    }
}

}  // namespace

void TellAtEnd(const char* line) { TellAtEndOn(2, line); }

void TellAtEndOn(int stream, const char* text) {
    Told& t = ToldOn(stream);
    while (*text && t.length < kToldBytes) t.text[t.length++] = *text++;
    // Text past kToldBytes is dropped; the array's extra byte keeps room for this NUL.
    t.text[t.length] = '\0';
}

const char* ToldAtEnd(int stream) { return ToldOn(stream).text; }

void WriteToldAtEnd() {
    for (int stream : {1, 2}) {
        Told& t = ToldOn(stream);
        WriteAll(stream == 2 ? STDERR_FILENO : STDOUT_FILENO, t.text, static_cast<size_t>(t.length));
        t.length = 0;
        t.text[0] = '\0';
    }
}

void ToldReset() { State = {}; }
