// Every signal that ends a program, sent to the real program on a terminal:
// it ends as that signal (a shell sees 128 + n) and leaves the terminal as it
// found it: its modes, the normal screen, the cursor shown, autowrap on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "tests/pty_run.h"
#include "tests/sim_process.h"

namespace {

bool SameModes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(Signals, EachOneThatEndsTheProgramGivesTheTerminalBackFirst) {
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
        {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},   {"SIGXCPU", SIGXCPU},
        {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},     {"SIGPWR", SIGPWR},     {"SIGSYS", SIGSYS},
        {"SIGTRAP", SIGTRAP},     {"SIGIO", SIGIO},         {"SIGSTKFLT", SIGSTKFLT},
        {"SIGRTMIN", AppSignalNumber("SIGRTMIN", SIGRTMIN)},  {"SIGRTMAX", AppSignalNumber("SIGRTMAX", SIGRTMAX)},
        {"SIGSEGV", SIGSEGV},     {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},
        {"SIGILL", SIGILL},       {"SIGABRT", SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun run;
        run.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
        run.answers = {{"\x1b[?2026$p", "\x1b[?2026;2$y"}, {"\x1b[c", "\x1b[?62;22c"}};
        ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
        // Taken: the alternate screen and a first frame drawn on it.
        ASSERT_TRUE(run.ReadUntil([](const std::string& out) {
            const size_t taken = out.find("\x1b[?1049h\x1b[?7l");
            return taken != std::string::npos && out.find("\x1b[?2026l", taken) != std::string::npos;
        })) << run.Output().size() << " bytes";
        EXPECT_FALSE(SameModes(run.Modes(), run.ModesAtStart())) << "raw while it runs";
        run.Signal(c.number);
        const int status = run.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.number);
        EXPECT_TRUE(SameModes(run.Modes(), run.ModesAtStart()));
        EXPECT_EQ(LastPrivateMode(run.Output(), 1049), 'l') << "the normal screen";
        EXPECT_EQ(LastPrivateMode(run.Output(), 25), 'h') << "the cursor shown";
        EXPECT_EQ(LastPrivateMode(run.Output(), 7), 'h') << "autowrap";
    }
}

}  // namespace
