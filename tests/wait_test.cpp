// The terminal host's waits, with each of the calls a build may choose:
// what is ready is told as poll tells it, a timeout never ends early, and a
// terminal is waited on like a pipe (macOS's poll takes no terminals, so
// select stands in for it there).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>

#include "terminal/wait.h"

namespace {

constexpr WaitCall kCalls[] = {WaitCall::Ppoll, WaitCall::Poll, WaitCall::Select};

const char* Name(WaitCall call) {
    switch (call) {
        case WaitCall::Ppoll: return "ppoll";
        case WaitCall::Poll: return "poll";
        case WaitCall::Select: return "select";
    }
    return "?";
}

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_TRUE(OpenPipe(ends, true)); }
    ~Pipe() {
        close(ends[0]);
        close(ends[1]);
    }
};

TEST(Wait, TellsWhatIsReadyAsPollDoes) {
    for (WaitCall call : kCalls) {
        Pipe empty, full;
        ASSERT_EQ(write(full.ends[1], "x", 1), 1);
        int closed[2];
        ASSERT_TRUE(OpenPipe(closed, false));
        close(closed[0]);
        close(closed[1]);
        pollfd fds[] = {{empty.ends[0], POLLIN, 0}, {full.ends[0], POLLIN, 0}, {full.ends[1], POLLOUT, 0},
                        {-1, POLLIN, 0},             {empty.ends[0], 0, 0}};
        EXPECT_EQ(WaitForEventsWith(call, fds, 5, 1000000000), 2) << Name(call);
        EXPECT_EQ(fds[0].revents, 0) << Name(call);
        EXPECT_EQ(fds[1].revents, POLLIN) << Name(call);
        EXPECT_EQ(fds[2].revents, POLLOUT) << Name(call);
        EXPECT_EQ(fds[3].revents, 0) << Name(call) << ": a negative descriptor is passed over";
        EXPECT_EQ(fds[4].revents, 0) << Name(call);
        // A descriptor that is not open is told, not an error.
        pollfd gone{closed[0], POLLIN, 0};
        EXPECT_EQ(WaitForEventsWith(call, &gone, 1, 0), 1) << Name(call);
        EXPECT_EQ(gone.revents, POLLNVAL) << Name(call);
    }
}

TEST(Wait, ATimeoutNeverEndsEarly) {
    using Clock = std::chrono::steady_clock;
    for (WaitCall call : kCalls) {
        Pipe quiet;
        for (int64_t ns : {0LL, 1LL, 2500000LL, 20000000LL}) {
            pollfd fd{quiet.ends[0], POLLIN, 0};
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(WaitForEventsWith(call, &fd, 1, ns), 0) << Name(call) << " " << ns;
            EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count(), ns)
                << Name(call) << " " << ns;
        }
    }
}

TEST(Wait, ATerminalIsWaitedOnAsAPipeIs) {
    for (WaitCall call : kCalls) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        pollfd fds[] = {{slave, POLLIN, 0}, {slave, POLLOUT, 0}};
        EXPECT_EQ(WaitForEventsWith(call, fds, 1, 0), 0) << Name(call) << ": nothing typed yet";
        ASSERT_EQ(write(master, "k\n", 2), 2);  // a line: the tty is in canonical mode
        EXPECT_EQ(WaitForEventsWith(call, fds, 2, 1000000000), 2) << Name(call);
        EXPECT_TRUE(fds[0].revents & POLLIN) << Name(call);
        EXPECT_TRUE(fds[1].revents & POLLOUT) << Name(call);
        close(master);
        close(slave);
    }
}

TEST(Wait, PipesAreClosedOnExecAndBlockOnlyWhenAsked) {
    for (bool nonBlocking : {false, true}) {
        int ends[2];
        ASSERT_TRUE(OpenPipe(ends, nonBlocking));
        for (int end : ends) {
            EXPECT_TRUE(fcntl(end, F_GETFD) & FD_CLOEXEC);
            EXPECT_EQ((fcntl(end, F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
            close(end);
        }
    }
}

}  // namespace
