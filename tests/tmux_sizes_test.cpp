// The program in tmux panes of the sizes people have: 80 x 24, the usual
// default, where the screen shows its first 24 rows and everything works;
// and a pane too small, where the notice shows, keys do nothing, Ctrl-C and
// Ctrl-Z still act, and the program goes on once the pane is large enough.
#include "tests/tmux_pane.h"

namespace {

using namespace tmux_pane;

const char* const kAnswers[] = {"Jo Sample", "josample", "none", "19", "555-0142", "none", "a local club", "4",
                                "I like to draw ANSI art"};

// The record that the simulation writes for the same answers, for comparison.
std::string RecordFromSimulation() {
    std::string keys = "<wait:2000><enter>";
    for (const char* a : kAnswers) keys += std::string(a) + "<enter>";
    keys += "<esc>";
    const std::string dir = MakeTempDir();
    const SimResult r = RunSim({{"--key-gap", "100", "--keys", keys}, dir});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadWholeFile(dir + "/josample.app");
}

TEST_F(Pane, At80x24TheFormIsFilledAndTheRecordWritten) {
    Open(80, 24);
    Start();
    WaitForTitle();
    EXPECT_EQ(Screen().find("80 x 24"), std::string::npos) << "no notice at 80 x 24\n" << Screen();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << "the form shows the cursor\n" << Screen();
    for (const char* a : kAnswers) {
        Type(a);
        Keys("Enter");
        // Each answer is seen as it is typed.
        ASSERT_TRUE(WaitUntil([&] { return Screen().find(a) != std::string::npos; })) << a << "\n" << Screen();
    }
    Keys("Escape");
    ASSERT_TRUE(WaitUntil([&] { return Exists(dir + "/josample.app"); })) << Screen();
    ExpectShellBack("0");
    EXPECT_EQ(ReadWholeFile(dir + "/josample.app"), RecordFromSimulation());
}

TEST_F(Pane, TooSmallKeysDoNothingAndTheProgramGoesOnWhenEnlarged) {
    Open(60, 20);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("80 x 24") != std::string::npos; })) << Screen();
    EXPECT_NE(Screen().find("60 x 20"), std::string::npos) << Screen();
    // Keys that would open the form and fill it, and leave by Esc.
    Keys("Enter");
    Type("Blind Typist");
    Keys("Enter");
    Keys("Escape");
    Keys("Down");
    Keys("Enter");
    // Time for the program to read them (and throw them away) before the pane
    // grows; nothing here is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(OnAlternateScreen()) << "not gone back to the system";
    Tmux("resize-window -t t -x 80 -y 25");
    WaitForTitle();
    EXPECT_FALSE(CursorShown()) << "the title menu, not the form\n" << Screen();
    EXPECT_EQ(Output("ls -a " + Quote(dir) + " | grep -c '\\.app$'"), "0\n") << "no record written";
    // And it takes keys from here on.
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << "the form opens\n" << Screen();
    Keys("C-c");
    ExpectShellBack("130");
}

TEST_F(Pane, TooSmallCtrlZAndCtrlCStillAct) {
    Open(40, 10);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("80 x 24") != std::string::npos; })) << Screen();
    Keys("C-z");
    ASSERT_TRUE(WaitUntil([&] { return !OnAlternateScreen() && LastLine() == "$"; })) << Screen();
    Type("fg");
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return OnAlternateScreen() && Screen().find("40 x 10") != std::string::npos; }))
        << Screen();
    Keys("C-c");
    ExpectShellBack("130");
}

}  // namespace
