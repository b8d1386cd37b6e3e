// The real program asking a terminal that this test plays: what it sends at
// start, and what it then draws with, for a terminal that reads 24-bit colour
// back, one that answers only DA1, and one that answers nothing at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/pty_run.h"
#include "tests/sim_process.h"

namespace {

struct LiveCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> answers;
    bool direct;               // frames in 24-bit colour
    std::string cursorPutBack;  // in the bytes that give the terminal back
    bool markers = false;       // frames in synchronized-update markers
};

constexpr char kTaking[] = "\x1b[?1049h\x1b[?7l";  // the alternate screen, no autowrap

TEST(LiveDetection, PlainXtermIsAskedAndDrawnInWhatItAnswers) {
    const std::string kDa1 = "\x1b[?64;1;2c";
    const LiveCase cases[] = {
        {"xterm: the colour read back, a steady bar",
         {{"\x1bP$qm\x1b\\", "\x1bP1$r0;48:2::1:2:3m\x1b\\"}, {"\x1bP$q q\x1b\\", "\x1bP1$r6 q\x1b\\"}, {"\x1b[c", kDa1}},
         true, "\x1b[6 q"},
        {"only DA1: terminfo's cursor reset", {{"\x1b[c", kDa1}}, false, "\x1b[2 q"},
        {"nothing at all: the program starts after its wait", {}, false, "\x1b[2 q"},
        {"mode 2026 reset: frames in its markers",
         {{"\x1b[?2026$p", "\x1b[?2026;2$y"}, {"\x1b[c", kDa1}},
         false, "\x1b[2 q", true},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.environment = {"TERM=xterm", "LANG=C.UTF-8"};
        run.answers = c.answers;
        ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
        // Taken, and a first frame drawn: the terminal cleared.
        ASSERT_TRUE(run.ReadUntil([](const std::string& out) {
            const size_t taken = out.find(kTaking);
            return taken != std::string::npos && out.find("\x1b[2J", taken) != std::string::npos;
        }));
        const std::string out = run.Output();
        const size_t taken = out.find(kTaking);
        const std::string asked = out.substr(0, taken);
        EXPECT_NE(asked.find("\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"), std::string::npos) << "the colour probe";
        EXPECT_EQ(asked.size() >= 4 ? asked.substr(asked.size() - 3) : "", "\x1b[c") << "DA1 last";
        run.Signal(SIGTERM);
        ASSERT_TRUE(WIFSIGNALED(run.Wait()));
        const std::string drawn = run.Output().substr(taken);
        EXPECT_EQ(drawn.find("8;2;") != std::string::npos, c.direct) << "24-bit colours";
        EXPECT_EQ(drawn.find("\x1b[?2026h") != std::string::npos, c.markers) << "synchronized update";
        EXPECT_NE(drawn.find(c.cursorPutBack + "\x1b[?25h\x1b[?7h\x1b[?1049l"), std::string::npos);
    }
}

// st does not know synchronized update and logs every marker it is sent: a
// terminal that answers DA1 alone gets none, from the start to the way back
// to the system, nor when a signal ends it.
TEST(LiveDetection, ATerminalWithoutMode2026GetsNoMarkers) {
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "ended by SIGTERM" : "back to the system");
        PtyRun run;
        run.environment = {"TERM=st-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
        run.answers = {{"\x1b[c", "\x1b[?6c"}};
        ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
        // The title screen coming in (its second item drawn): the wipe at
        // start is over, and keys wait for the menu.
        ASSERT_TRUE(run.ReadUntil([](const std::string& out) { return out.find("dos!]") != std::string::npos; }));
        if (signalled) {
            run.Signal(SIGTERM);
            ASSERT_TRUE(WIFSIGNALED(run.Wait()));
        } else {
            run.Type("\x1b[B\r");
            const int status = run.Wait(std::chrono::seconds(20));
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string& out = run.Output();
        EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "the terminal given back";
        EXPECT_EQ(out.find("\x1b[?2026h"), std::string::npos);
        EXPECT_EQ(out.find("\x1b[?2026l"), std::string::npos);
    }
}

// A terminal that answers DA1 is asked it again after each large frame, and
// the next large frame waits for the answer: what it holds unread is never
// more than about a frame, from the first frame on. A terminal that stops
// answering only slows the frames down, and at the end every answer owed is
// read before the tty goes back to the shell.
TEST(LiveDetection, LargeFramesWaitForTheTerminalsAcknowledgement) {
    const std::string kAsk = "\x1b[c", kDa1 = "\x1b[?62;22c";
    PtyRun run;
    run.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
    // The questions at start, answered by hand.
    ASSERT_TRUE(run.ReadUntil([&](const std::string& out) { return out.find(kAsk) != std::string::npos; }));
    run.Type(kDa1);
    // The first large frame (the first step of the fade in) asks after itself.
    ASSERT_TRUE(run.ReadUntil([&](const std::string& out) {
        const size_t taken = out.find(kTaking);
        return taken != std::string::npos && out.find(kAsk, taken) != std::string::npos;
    }));
    // Unanswered, the fade goes on without sending another large frame (for a
    // second, after which the wait gives up).
    run.ReadUntil([](const std::string&) { return false; }, std::chrono::milliseconds(300));
    const size_t asked = run.Output().find(kAsk, run.Output().find(kTaking));
    EXPECT_LT(run.Output().size() - asked, 1000u) << "no large frame before the answer";
    // From here on every request is answered as the terminal reads it: the
    // next large frame comes, and asks again. Enter and Esc wait for the
    // title menu and the form: the closing screen fades in, the run ends
    // right after its last large frames.
    run.Type(kDa1);
    run.answerFrom = asked + kAsk.size();
    run.answerDelay = std::chrono::milliseconds(100);  // as over a slow link
    run.answers = {{kAsk, kDa1}};
    ASSERT_TRUE(run.ReadUntil([&](const std::string& out) { return out.find(kAsk, asked + kAsk.size()) != std::string::npos; }));
    run.Type("\r\x1b");
    const int status = run.Wait(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(run.Output().find("\x1b[c", run.Output().size() > 20000 ? run.Output().size() - 20000 : 0),
              std::string::npos)
        << "asked near the end";
    EXPECT_EQ(run.UnreadInput(), 0) << "an answer left for the shell";
    EXPECT_EQ(LastPrivateMode(run.Output(), 1049), 'l');
}

// A terminal far away but fast (SSH across the world): every answer, the
// one at start too, comes a round trip late. That alone is no sign of bytes
// left unread, so the fade's large frames go on a round trip's worth at a
// time instead of one to a round trip (about six in the fade in at 100 ms).
TEST(LiveDetection, AFarButFastTerminalIsNotWaitedForFrameByFrame) {
    const std::string kAsk = "\x1b[c";
    PtyRun run;
    run.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"};
    run.answers = {{kAsk, "\x1b[?62;22c"}};
    run.answerDelay = std::chrono::milliseconds(100);
    ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
    // The title screen's fade in is over within a second and a half of the
    // terminal being taken.
    ASSERT_TRUE(run.ReadUntil([](const std::string& out) { return out.find(kTaking) != std::string::npos; }));
    run.ReadUntil([](const std::string&) { return false; }, std::chrono::milliseconds(1500));
    const std::string out = run.Output();
    int asked = 0;
    for (size_t at = out.find(kTaking); (at = out.find(kAsk, at)) != std::string::npos; at += kAsk.size()) ++asked;
    EXPECT_GE(asked, 15) << "large frames sent in the fade in";
    run.Signal(SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(run.Wait()));
    EXPECT_EQ(LastPrivateMode(run.Output(), 1049), 'l');
}

}  // namespace

namespace {

// Where the locale says nothing of the character set, the terminal is asked
// whether it shows UTF-8, and the screen drawn in what it answered.
TEST(LiveDetection, Utf8ByAskingWhereTheLocaleSaysNothing) {
    const std::string kDa1 = "\x1b[?64;1;2c";
    const std::string kFirst = "\x1b" "7\x1b[6n", kSecond = "\xac\x1b[6n";
    // The terminal taken (the REP probe's visit to the alternate screen comes before).
    const std::string kTaken = "\x1b[?1049h\x1b[?7l";
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::pair<std::string, std::string>> answers;
        bool asked, utf8;
    };
    const Case cases[] = {
        {"one column: UTF-8", {"TERM=xterm-256color"}, {{kFirst, "\x1b[3;1R"}, {kSecond, "\x1b[3;2R"}, {"\x1b[c", kDa1}},
         true, true},
        {"three columns: code page 437", {"TERM=xterm-256color", "LANG=C"},
         {{kFirst, "\x1b[3;1R"}, {kSecond, "\x1b[3;4R"}, {"\x1b[c", kDa1}}, true, false},
        {"no answer: as the locale says", {"TERM=xterm-256color", "LC_ALL=POSIX"}, {{"\x1b[c", kDa1}}, true, false},
        {"the locale says UTF-8: not asked", {"TERM=xterm-256color", "LANG=C.UTF-8"}, {{"\x1b[c", kDa1}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.environment = c.environment;
        run.answers = c.answers;
        ASSERT_TRUE(run.Start(AppBinary(), MakeTempDir()));
        ASSERT_TRUE(run.ReadUntil([&](const std::string& out) {
            const size_t taken = out.find(kTaken);
            return taken != std::string::npos && (out.find("\xdb", taken) != std::string::npos ||
                                                  out.find("\xe2\x96\x88", taken) != std::string::npos);
        }));
        const std::string out = run.Output();
        const size_t taken = out.find(kTaken);
        const std::string asked = out.substr(0, taken);
        EXPECT_EQ(asked.find("\x1b" "7\x1b[6n\xe2\x95\xac\x1b[6n\x1b" "8\x1b[K") == 0, c.asked) << "first of the questions";
        run.Signal(SIGTERM);
        ASSERT_TRUE(WIFSIGNALED(run.Wait()));
        const std::string drawn = run.Output().substr(taken);
        EXPECT_EQ(drawn.find("\xe2\x96\x88") != std::string::npos, c.utf8) << "a full block in UTF-8";
        EXPECT_EQ(drawn.find("\xdb") != std::string::npos, !c.utf8) << "a full block as code page 437's byte";
    }
}

}  // namespace
