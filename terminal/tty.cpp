#include "terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pc.h"
#include "terminal/door.h"
#include "terminal/service.h"

namespace {

// The tty, its modes as found, and when the clock started; TtyReset puts it
// back whole.
struct TtyState {
    int in = -1;   // the terminal, for reading (non-blocking)
    int out = -1;  // the terminal, for writing (non-blocking)
    struct termios savedModes = {};
    bool rawMode = false;  // our modes are set on the tty
    timespec startTime = {};
};

TtyState Tty;

}  // namespace

void TtyReset() { Tty = {}; }

void OpenTty() {
    if (DoorOn()) return DoorOpen(Tty.in, Tty.out);
    Tty.in = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    Tty.out = Tty.in < 0 ? -1 : open("/dev/tty", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const bool opened = Tty.in >= 0 && Tty.out >= 0;
    if (opened && tcgetattr(Tty.out, &Tty.savedModes) == 0) return;
    const int error = errno;
    // No controlling terminal is ENXIO from the open; anything else (too many
    // open files, no memory, no right to it) is not for want of a terminal.
    if (!opened && error != ENXIO && error != ENOENT)
        std::fprintf(stderr, "tovaskel-apply: cannot open the terminal, /dev/tty: %s\n", std::strerror(error));
    else
        std::fprintf(stderr, "tovaskel-apply: this program needs a terminal (%s)\n", std::strerror(error));
    // A session of the service (a command or scp against the forced command)
    // is logged even so.
    ServiceEndWithCode(1, 0);
    std::exit(1);
}

int TtyIn() { return Tty.in; }

int TtyOut() { return Tty.out; }

void SetRawModes() {
    if (DoorOn()) return;  // a connection has no modes
    struct termios raw = Tty.savedModes;
    // Bytes as they come, no echo, no translation; Ctrl-C and Ctrl-Z keep
    // their signals, Ctrl-S and Ctrl-Q and Ctrl-V come through as keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    Tty.rawMode = tcsetattr(Tty.out, TCSADRAIN, &raw) == 0;
}

void RestoreModes(bool drained) {
    if (!Tty.rawMode) return;
    tcsetattr(Tty.out, drained ? TCSADRAIN : TCSANOW, &Tty.savedModes);
    // What was typed (or pasted) for the program and not read by it is thrown
    // away: left in the tty, the shell would read it and run it.
    tcflush(Tty.in, TCIFLUSH);
    Tty.rawMode = false;
}

void TtySize(int& columns, int& rows) {
    if (DoorOn()) return DoorSize(columns, rows);
    struct winsize ws;
    columns = pc::kColumns;
    rows = pc::kRows;
    if (ioctl(Tty.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    }
}

void StartClock() { clock_gettime(CLOCK_MONOTONIC, &Tty.startTime); }

int64_t Nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<int64_t>(t.tv_sec) - Tty.startTime.tv_sec) * 1000000000 + (t.tv_nsec - Tty.startTime.tv_nsec);
}
