// The screen found at start is the user's own in tmux, seen as a person sees
// it: a pane holds known text in known colours, the program starts there, the
// opening wipe moves over that text, and going back to the system leaves the
// machine showing it again, cursor and all. A private tmux server per test;
// every wait polls with a deadline.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "terminal/pane_capture.h"
#include "tests/tmux_pane.h"

namespace {

using namespace tmux_pane;

// One line of the user's pane: bright on blue, green, a 256-colour magenta,
// 24-bit brown on cyan, reverse video, the defaults and some characters of
// code page 437; 70 cells.
constexpr const char* kPaneLine =
    "\x1b[1;33;44m YELLOW ON BLUE \x1b[0;32m green \x1b[38;5;201mmagenta "
    "\x1b[38;2;170;85;0;48;2;0;170;170m brown on cyan \x1b[0m \x1b[7m reversed \x1b[0m plain ═░▓█ é";
constexpr int kPaneLineCells = 70;

// The pane: the line on every row, the cursor after the last one. Every row
// alike, so that a wipe that moves lines still shows the text in place.
std::string PaneText() {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += std::string(kPaneLine) + (row < 25 ? "\n" : "");
    return text;
}

// A cell as the renderer must show it: blanks need only their background, a
// full block only its foreground.
bool LooksSame(const pc::Cell& shown, const pc::Cell& wanted) {
    if (shown.character != wanted.character) return false;
    const bool needsFg = wanted.character != ' ';
    const bool needsBg = wanted.character != 0xDB;
    return (!needsFg || (shown.attribute & 0x0F) == (wanted.attribute & 0x0F)) &&
           (!needsBg || (shown.attribute & 0xF0) == (wanted.attribute & 0xF0));
}

bool IsBlank(const pc::Cell& c) { return c.character == ' ' && (c.attribute & 0x70) == 0; }

// What tmux shows of the pane at one moment.
struct Frame {
    bool read = false;
    bool alternate = false;
    PaneScreen screen;
};

class StartScreen : public Pane {
protected:
    PaneScreen expected;

    void SetUp() override {
        Pane::SetUp();
        if (IsSkipped()) return;
        const std::string text = PaneText();
        std::ofstream(dir + "/pane") << text;
        ASSERT_TRUE(ParsePaneCapture(text.data(), text.size(), 80, 25, kPaneLineCells, 24, expected));
    }

    // The pane as the program would read it, and whether the program has
    // the alternate screen, in one tmux command.
    Frame Look() {
        Frame f;
        const std::string out = Tmux(
            "display -p -t t '#{alternate_on} #{cursor_x} #{cursor_y} #{pane_width} #{pane_height}' \\; "
            "capture-pane -p -e -N -t t");
        if (out.size() < 2 || (out[0] != '0' && out[0] != '1') || out[1] != ' ') return f;
        f.alternate = out[0] == '1';
        f.read = ParsePaneReport(out.data() + 2, out.size() - 2, f.screen);
        return f;
    }

    // The screen the program left on the alternate screen just before it
    // gave the terminal back, from what it wrote to the pane: the bytes from
    // its last entry to the alternate screen up to its leave, played into an
    // 80 x 25 pane of a tmux server of their own (its answers to the
    // program's questions go nowhere), on a tty in the program's raw modes.
    // A look at the live pane can miss that
    // screen: it stands only from the fade's last steps until the leave.
    Frame FinalFrame(const std::string& written) {
        Frame f;
        const size_t leave = written.rfind(kLeave);
        const size_t enter = written.rfind(kEnter, leave);
        if (leave == std::string::npos || enter == std::string::npos) return f;
        const std::string played = dir + "/played";
        std::ofstream(played, std::ios::binary) << written.substr(enter, leave - enter);
        const std::string done = played + ".done";
        const std::string own = socket;
        socket = own + "-played";
        Tmux("-f /dev/null new-session -d -s t -x 80 -y 25 " +
             Quote("stty raw -echo; cat " + Quote(played) + "; touch " + Quote(done) + "; exec sleep 600"));
        if (WaitUntil([&] { return Exists(done); })) f = Look();
        Tmux("kill-server");
        socket = own;
        unlink(done.c_str());
        return f;
    }
    static constexpr const char* kEnter = "\x1b[?1049h\x1b[?7l";
    static constexpr const char* kLeave = "\x1b[?25h\x1b[?7h\x1b[?1049l";

    // Some of the text wiped away, the rest where it was.
    bool PartlyWiped(const PaneScreen& s) {
        int kept = 0, wiped = 0;
        for (int row = 0; row < pc::kRows; ++row)
            for (int column = 0; column < pc::kColumns; ++column) {
                const pc::Cell& shown = s.cells[row][column];
                const pc::Cell& wanted = expected.cells[row][column];
                if (IsBlank(shown)) {
                    wiped += !IsBlank(wanted);
                } else {
                    if (!LooksSame(shown, wanted)) return false;
                    ++kept;
                }
            }
        return kept > 0 && wiped > 0;
    }
    bool ShowsSomethingElse(const PaneScreen& s) {
        for (int row = 0; row < pc::kRows; ++row)
            for (int column = 0; column < pc::kColumns; ++column)
                if (!IsBlank(s.cells[row][column]) && !LooksSame(s.cells[row][column], expected.cells[row][column]))
                    return true;
        return false;
    }
};

TEST_F(StartScreen, TheUsersPaneIsWipedAtStartAndBackAtTheEnd) {
    // The pane as a person sees it, in the sixteen colours of TERM=screen.
    EXPECT_EQ(expected.cells[0][1].character, 'Y');
    EXPECT_EQ(expected.cells[0][1].attribute, 0x1E);
    EXPECT_EQ(expected.cells[0][17].attribute, 0x02);
    EXPECT_EQ(expected.cells[0][23].attribute, 0x0D);
    EXPECT_EQ(expected.cells[0][32].attribute, 0x36);
    EXPECT_EQ(expected.cells[0][48].attribute, 0x70);
    EXPECT_EQ(expected.cells[24][64].character, 0xCD);
    EXPECT_EQ(expected.cells[24][69].character, 0x82);

    Open(80, 25);
    // One run in nine has no wipe, and a quick wipe may fall between two
    // looks: the program runs until a wipe has been seen, a few times at most.
    bool wipeSeen = false;
    for (int run = 1; run <= 6 && !wipeSeen; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Everything written to the pane, for the screen at the end.
        const std::string written = dir + "/written" + std::to_string(run);
        Tmux("pipe-pane -O -t t " + Quote("cat > " + Quote(written)));
        Tmux("send-keys -t t -l " +
             Quote("sh -c 'clear; cat pane; exec env -u COLORTERM TERM=screen ./app'"));
        Tmux("send-keys -t t Enter");
        ASSERT_TRUE(WaitUntil([&] { return OnAlternateScreen(); }));

        // Until the title screen is drawn: the pane, and the wipe over it.
        bool titleDrawn = false;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!titleDrawn && std::chrono::steady_clock::now() < end) {
            const Frame f = Look();
            if (!f.read || !f.alternate) continue;
            wipeSeen = wipeSeen || PartlyWiped(f.screen);
            titleDrawn = ShowsSomethingElse(f.screen);
        }
        ASSERT_TRUE(titleDrawn);

        // Back to the system: the machine's final screen is the one the
        // program left just before it gave the terminal back.
        Tmux("send-keys -t t Down");
        Tmux("send-keys -t t Enter");
        ASSERT_TRUE(WaitUntil([&] { return !OnAlternateScreen(); })) << "the program did not end";
        ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(written).find(kLeave) != std::string::npos; }))
            << "the terminal was not given back";
        Tmux("pipe-pane -t t");
        const Frame last = FinalFrame(ReadWholeFile(written));
        ASSERT_TRUE(last.read && last.alternate);
        int different = 0;
        for (int row = 0; row < pc::kRows; ++row)
            for (int column = 0; column < pc::kColumns; ++column)
                if (!LooksSame(last.screen.cells[row][column], expected.cells[row][column])) {
                    if (++different <= 5)
                        ADD_FAILURE() << "cell " << column + 1 << "," << row + 1 << ": "
                                      << int(last.screen.cells[row][column].character) << "/"
                                      << int(last.screen.cells[row][column].attribute) << " for "
                                      << int(expected.cells[row][column].character) << "/"
                                      << int(expected.cells[row][column].attribute);
                }
        EXPECT_EQ(different, 0);
        EXPECT_EQ(last.screen.cursorColumn, kPaneLineCells + 1);
        EXPECT_EQ(last.screen.cursorRow, 25);

        // The shell is back, after the pane's text.
        ASSERT_TRUE(WaitUntil([&] {
            const std::string line = LastLine();
            return !line.empty() && line.back() == '$';
        })) << Screen();
    }
    EXPECT_TRUE(wipeSeen) << "the opening wipe was never seen over the pane's text";
}

}  // namespace
