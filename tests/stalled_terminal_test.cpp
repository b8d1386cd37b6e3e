// The real program on a pseudo-terminal whose reader stops taking its output:
// the program must go on with its keys and its clock, end at once on SIGTERM
// with the terminal given back, and, once the reader takes everything again,
// leave the terminal showing what the machine holds. Every wait polls with a
// deadline; nothing asserts how long anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <utmp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/pty_run.h"  // AppBinary
#include "tests/sim_process.h"
#include "tests/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);
constexpr int kMessageRow = 23;  // the form's, 0-based

// Each cell of row y (0-based) of an 80-column terminal as its character and
// both colours; a blank's foreground is left out, as it cannot be seen.
std::string CellsOfRow(VtermScreen& s, int y) {
    std::string out;
    for (int x = 0; x < 80; ++x) {
        const VTermScreenCell cell = s.Cell(x, y);
        const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
        char b[48];
        std::snprintf(b, sizeof b, "%X/%06X/%06X ", ch, ch == ' ' ? 0 : s.Rgb(cell.fg), s.Rgb(cell.bg));
        out += b;
    }
    return out;
}

// The program on a pseudo-terminal that the test reads when it chooses.
class StalledTerminal : public ::testing::Test {
protected:
    pid_t pid = -1;
    int master = -1;
    int slave = -1;  // the test's own hold on the terminal, to look at its modes and its input
    struct termios startModes {};
    Clock::time_point startedAt;
    std::string received;

    void SetUp() override {
        struct winsize size {};
        size.ws_col = 80;
        size.ws_row = 25;
        const std::string dir = MakeTempDir();
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // The modes that the program finds, read before it runs: read after,
        // on a loaded machine they could already be its own.
        ASSERT_EQ(tcgetattr(slave, &startModes), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(125);
            setenv("TERM", "xterm-256color", 1);
            setenv("COLORTERM", "truecolor", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(AppBinary(), AppBinary(), static_cast<char*>(nullptr));
            _exit(127);
        }
        startedAt = Clock::now();
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // At start the program asks the terminal about itself; this one
        // answers at once that it is a VT220 (and nothing more), once the
        // program has set its modes, so that the answer is not echoed.
        const auto end = Clock::now() + kPatience;
        struct termios now {};
        while (Clock::now() < end && tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Type("\x1b[?62;22c");
    }
    void TearDown() override {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }

    void SleepUntil(std::chrono::milliseconds sinceStart) { std::this_thread::sleep_until(startedAt + sinceStart); }

    // Reads what the program wrote until `until` (since the start).
    void ReadUntil(std::chrono::milliseconds until) {
        char buffer[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(startedAt + until - Clock::now());
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) <= 0) return;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        }
    }

    // Bytes typed but not yet taken by the program.
    int Unread() {
        int n = -1;
        ioctl(slave, FIONREAD, &n);
        return n;
    }

    void Type(const char* keys) {
        ASSERT_EQ(write(master, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
    }

    void EndsBySignalAndGivesTheTerminalBack(int signal);

    // Waits for the program to end; its wait status, or -1.
    int WaitForEnd() {
        const auto end = Clock::now() + kPatience;
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

// The keys are those of a simulated run that leaves the form with a name
// typed; the simulation's terminal bytes give the screen to compare with.
TEST_F(StalledTerminal, KeysGoOnWhileNothingIsReadAndTheLastFrameArrivesAfter) {
    SleepUntil(std::chrono::milliseconds(1500));
    Type("\r");  // join, on the title menu
    // Nothing has been read yet, and the program still takes its keys. The
    // kernel hands a typed byte on a moment later: until then it is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (Unread() != 0 && Clock::now() < startedAt + std::chrono::milliseconds(1950))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Unread(), 0) << "the key waits in the terminal";
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";

    SleepUntil(std::chrono::milliseconds(2000));
    ReadUntil(std::chrono::milliseconds(3000));  // and now everything
    for (const char* key : {"A", "d", "a"}) {
        Type(key);
        ReadUntil(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt) +
                  std::chrono::milliseconds(105));
    }
    ReadUntil(std::chrono::milliseconds(5000));

    const std::string dir = MakeTempDir();
    const SimResult sim = RunSim({{"--keys", "<wait:1500><enter><wait:1000>Ada", "--key-gap", "100", "--seed", "1",
                                   "--terminal-bytes", dir + "/bytes"},
                                  dir});
    ASSERT_EQ(sim.status, 124) << sim.err;
    VtermScreen want(80, 25), got(80, 25);
    want.Feed(ReadWholeFile(dir + "/bytes"));
    got.Feed(received);
    EXPECT_TRUE(got.altScreen);
    // The form's message line moves with the clock, which the two runs do not
    // share: every other row must be the same.
    for (int y = 0; y < 25; ++y)
        if (y != kMessageRow) {
            EXPECT_EQ(CellsOfRow(got, y), CellsOfRow(want, y)) << "row " << y + 1;
        }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = WaitForEnd();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// Sends the signal while the terminal reads nothing: the program ends as
// that signal ends it, with the terminal's modes as found, and what it is
// handed at last gives it back as it was, though the tty had no room.
void StalledTerminal::EndsBySignalAndGivesTheTerminalBack(int signal) {
    // The fade at the start fills what the terminal can hold many times over.
    SleepUntil(std::chrono::milliseconds(1000));
    ASSERT_TRUE(received.empty());
    struct termios raw {};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u) << "the program has not taken the terminal";

    ASSERT_EQ(kill(pid, signal), 0);
    const int status = WaitForEnd();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, startModes.c_lflag);
    EXPECT_EQ(after.c_iflag, startModes.c_iflag);
    EXPECT_EQ(after.c_oflag, startModes.c_oflag);
    EXPECT_EQ(after.c_cflag, startModes.c_cflag);

    ReadUntil(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt) +
              std::chrono::milliseconds(500));
    ASSERT_FALSE(received.empty());
    VtermScreen got(80, 25);
    got.Feed(received);
    EXPECT_FALSE(got.altScreen);
    EXPECT_TRUE(got.cursorVisible);
    EXPECT_NE(received.find("\x1b[?7h"), std::string::npos) << "autowrap is back";
}

TEST_F(StalledTerminal, SigtermEndsAtOnceAndGivesTheTerminalBack) { EndsBySignalAndGivesTheTerminalBack(SIGTERM); }

// The same for the signals of a fault, which are handled where they land,
// and for another signal sent from outside.
class StalledTerminalSignal : public StalledTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(StalledTerminalSignal, EndsAndGivesTheTerminalBack) { EndsBySignalAndGivesTheTerminalBack(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

}  // namespace
