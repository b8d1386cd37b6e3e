// The program in tmux, each way in and out: the record, going back, signals,
// the run-time error report, Ctrl-C, Ctrl-Z, a small pane.
#include "tests/tmux_pane.h"

#include <thread>

namespace {

using namespace tmux_pane;

TEST_F(Pane, ApplyWritesTheRecordAndLeavesTheClosingScreenReadable) {
    Open(80, 25);
    Start();
    WaitForTitle();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << "the form shows the cursor\n" << Screen();
    Type("Ann Example");
    Keys("Enter");
    Type("annex");
    Keys("Enter");
    Type("ann@example.org");
    Keys("Escape");
    ASSERT_TRUE(WaitUntil([&] { return Exists(dir + "/annex.app"); })) << Screen();
    ExpectShellBack("0");
    const std::string record = ReadWholeFile(dir + "/annex.app");
    for (const char* answer : {"Ann Example\r\n", "annex\r\n", "ann@example.org\r\n"})
        EXPECT_NE(record.find(answer), std::string::npos) << answer << " in\n" << record;
    // The closing screen was printed into the normal screen above the status.
    const std::string all = ScreenWithHistory();
    EXPECT_GT(NonBlank(all.substr(0, all.find("EXIT=0"))), 200) << all;
}

TEST_F(Pane, GoingBackToTheSystemLeavesTheShellAsItWas) {
    Open(80, 25);
    Start();
    WaitForTitle();
    Keys("Down");
    Keys("Enter");
    ExpectShellBack("0");
    // The screen found at start came back, so nothing was printed.
    const std::string s = Screen();
    EXPECT_NE(s.find("./app'\n$ echo EXIT=$?\nEXIT=0"), std::string::npos) << s;
}

TEST_F(Pane, SigtermAndSighupRestoreTheTerminal) {
    Open(80, 25);
    for (const auto& [signal, status] : {std::pair{SIGTERM, "143"}, std::pair{SIGHUP, "129"}}) {
        unlink((dir + "/pid").c_str());
        Start();
        ASSERT_TRUE(WaitUntil([&] { return Exists(dir + "/pid") && Pid() > 0; }));
        WaitForTitle();
        kill(Pid(), signal);
        ExpectShellBack(status);
    }
}

TEST_F(Pane, RuntimeErrorReportComesAfterTheScreen) {
    Open(80, 25);
    Start("ulimit -f 0; ");  // the record's write fails
    WaitForTitle();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << Screen();
    Type("Ann Example");
    Keys("Enter");
    Type("annex");
    Keys("Escape");
    ExpectShellBack("101");
    const std::string all = ScreenWithHistory();
    const size_t report = all.find("Runtime error 101 at ");
    ASSERT_NE(report, std::string::npos) << all;
    EXPECT_GT(NonBlank(all.substr(0, report)), 200) << "the form stays readable above the report\n" << all;
}

// A paste longer than the form: fifteen answers, then lines for a shell. The
// program saves at the fifteenth Enter and ends; what it has not read is
// thrown away, so the shell runs none of the lines.
TEST_F(Pane, APasteBeyondTheFormNeverReachesTheShell) {
    Open(80, 25);
    Start();
    WaitForTitle();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << Screen();
    std::string paste;
    for (int i = 1; i <= 15; ++i) paste += "answer " + std::to_string(i) + "\n";
    for (int i = 1; i <= 3; ++i) paste += "touch pasted" + std::to_string(i) + "\n";
    Tmux("set-buffer " + Quote(paste));
    Tmux("paste-buffer -t t");  // each line end goes in as Enter
    ExpectShellBack("0");
    EXPECT_TRUE(Exists(dir + "/answer 2.app")) << ScreenWithHistory();
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(Exists(dir + "/pasted" + std::to_string(i))) << ScreenWithHistory();
}

TEST_F(Pane, CtrlCInTheFormRestoresTheTerminal) {
    Open(80, 25);
    Start();
    WaitForTitle();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << Screen();
    Type("Half an answ");
    Keys("C-c");
    ExpectShellBack("130");
    EXPECT_EQ(Output("ls " + Quote(dir) + " | grep -c '\\.app$'"), "0\n") << "no record written";
}

TEST_F(Pane, CtrlZSuspendsAndFgRedraws) {
    Open(80, 25);
    Start();
    WaitForTitle();
    Keys("C-z");
    ASSERT_TRUE(WaitUntil([&] { return !OnAlternateScreen() && LastLine() == "$"; })) << Screen();
    EXPECT_NE(Screen().find("Stopped"), std::string::npos) << Screen();
    EXPECT_TRUE(CursorShown());
    Type("fg");
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return OnAlternateScreen(); })) << Screen();
    WaitForTitle();  // drawn again
    Keys("C-c");
    ExpectShellBack("130");
}

TEST_F(Pane, SmallPaneShowsTheNoticeUntilEnlarged) {
    Open(60, 20);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("80 x 24") != std::string::npos; })) << Screen();
    EXPECT_NE(Screen().find("60 x 20"), std::string::npos);
    Tmux("resize-window -t t -x 90 -y 30");
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("80 x 24") == std::string::npos; })) << Screen();
    WaitForTitle();
    kill(Pid(), SIGTERM);
    ExpectShellBack("143");
}

// The service's limits for real, a few seconds long: the session ends on its
// own, the terminal comes back with one line that says why, nothing is
// saved, and the log tells which limit it was.
TEST_F(Pane, ALimitEndsTheSessionWithItsNotice) {
    struct Case {
        const char* limit;
        bool pressKeys;  // Down meanwhile, early on: the idle limit comes only after the time limit
        const char* notice;
        const char* outcome;
    };
    const Case cases[] = {
        {"--idle-limit 0.05", false, "tovaskel-apply: no key for 3 seconds: the session has ended, nothing was saved",
         "idle"},
        {"--time-limit 0.05 --idle-limit 0.06", true,
         "tovaskel-apply: the session's 3 seconds are up: it has ended, nothing was saved", "time limit"},
    };
    Open(80, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        unlink((dir + "/log").c_str());
        Type(std::string("sh -c 'exec ./app --log log ") + c.limit + "'");
        Keys("Enter");
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([&] { return OnAlternateScreen(); })) << Screen();
        WaitForTitle();
        // Keys only in the first 1.5 s: one pressed nearer the end could reach
        // the shell after the program has gone, and the program's own clock
        // puts both limits well apart (3 s, and 3.6 s after the last key).
        while (c.pressKeys && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1500)) {
            Keys("Down");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ExpectShellBack("124");
        EXPECT_NE(ScreenWithHistory().find(c.notice), std::string::npos) << ScreenWithHistory();
        const std::string log = ReadWholeFile(dir + "/log");
        EXPECT_NE(log.find(std::string(" outcome=\"") + c.outcome + "\" record=\"\" status=124 seconds="),
                  std::string::npos)
            << log;
        Type("clear");
        Keys("Enter");
    }
}

}  // namespace
