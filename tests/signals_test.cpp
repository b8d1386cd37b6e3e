// Every signal that ends a program, sent to the real program on a terminal:
// it ends as that signal (a shell sees 128 + n) and leaves the terminal as it
// found it: its modes, the normal screen, the cursor shown, autowrap on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
        {"SIGILL", SIGILL},       {"SIGABRT", SIGABRT},     {"SIGXFSZ", SIGXFSZ},   {"SIGPIPE", SIGPIPE},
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

// The moments a signal can come: while the terminal is asked what it can do
// (before it is taken), as soon as the first frame is on it, and while frames
// follow one another (the wipe and the fade at start). At each the program
// ends as the signal does, the terminal as it was found, with nothing typed
// for the program left in the tty for the shell to read. Two signals that
// come together end it by one of them, never by an exit of 128 + n.
TEST(Signals, AtEachMomentTheTerminalComesBackAndNothingTypedIsLeft) {
    enum class Moment { Asking, FirstFrame, Running };
    const struct {
        const char* name;
        Moment moment;
    } moments[] = {{"asking", Moment::Asking}, {"first frame", Moment::FirstFrame}, {"running", Moment::Running}};
    const struct {
        const char* name;
        std::vector<int> signals;  // sent one right after the other
    } sends[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGXFSZ", {SIGXFSZ}},
        {"SIGPIPE", {SIGPIPE}},
        {"SIGSEGV, a fault", {SIGSEGV}},
        {"SIGTERM twice", {SIGTERM, SIGTERM}},
        {"SIGTERM and SIGINT", {SIGTERM, SIGINT}},
        {"SIGPIPE and SIGHUP", {SIGPIPE, SIGHUP}},
    };
    auto frameEnds = [](const std::string& out) {
        int n = 0;
        for (size_t at = out.find("\x1b[?2026l"); at != std::string::npos; at = out.find("\x1b[?2026l", at + 1)) ++n;
        return n;
    };
    for (const auto& m : moments)
        for (const auto& c : sends) {
            SCOPED_TRACE(std::string(c.name) + " " + m.name);
            PtyRun run;
            run.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
            // Asked, the terminal says nothing, so the program waits for it.
            if (m.moment != Moment::Asking) run.answers = {{"\x1b[?2026$p", "\x1b[?2026;2$y"}, {"\x1b[c", "\x1b[?62;22c"}};
            ASSERT_TRUE(run.Start(TOVASKEL_APP_BINARY, MakeTempDir()));
            ASSERT_TRUE(run.ReadUntil([&](const std::string& out) {
                if (m.moment == Moment::Asking) return out.find("\x1b[c") != std::string::npos;
                const size_t taken = out.find("\x1b[?1049h");
                return taken != std::string::npos && frameEnds(out.substr(taken)) >= (m.moment == Moment::Running ? 8 : 1);
            })) << run.Output().size() << " bytes";
            // More keys than the program takes while it is busy: the rest
            // waits in the tty.
            run.Type(std::string(1000, 'x'));
            for (int signal : c.signals) run.Signal(signal);
            const int status = run.Wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_NE(std::find(c.signals.begin(), c.signals.end(), WTERMSIG(status)), c.signals.end())
                << "ended by " << WTERMSIG(status);
            EXPECT_TRUE(SameModes(run.Modes(), run.ModesAtStart()));
            EXPECT_EQ(run.UnreadInput(), 0) << "typed for the program, left for the shell";
            EXPECT_NE(LastPrivateMode(run.Output(), 1049), 'h') << "the normal screen";
            EXPECT_NE(LastPrivateMode(run.Output(), 25), 'l') << "the cursor shown";
            EXPECT_NE(LastPrivateMode(run.Output(), 7), 'l') << "autowrap";
        }
}

// Too few files to open what the program needs: it says what failed and
// why, on the terminal it has, and does not claim there is no terminal.
TEST(Start, TooFewOpenFilesSaysWhatFailed) {
    const struct {
        int limit;
        const char* says;
    } cases[] = {{4, "cannot open the terminal, /dev/tty: Too many open files"},
                 {5, "cannot make the pipe that signals wake it through: Too many open files"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        PtyRun run;
        run.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
        run.openFilesLimit = c.limit;
        ASSERT_TRUE(run.Start(TOVASKEL_APP_BINARY, MakeTempDir()));
        const int status = run.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(run.Output().find(c.says), std::string::npos) << run.Output();
        EXPECT_EQ(run.Output().find("needs a terminal"), std::string::npos) << run.Output();
    }
}

}  // namespace
