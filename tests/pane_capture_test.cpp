// The screen found at start in a tmux pane: what capture-pane prints, turned
// into the machine's cells and cursor, and the one run of tmux that gets it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "terminal/pane_capture.h"
#include "vt/colour.h"
#include "terminal/tmux_start_screen.h"
#include "tests/sim_process.h"  // MakeTempDir, ReadWholeFile

namespace {

PaneScreen Parse(const std::string& text, int columns = 80, int rows = 25, int cursorX = 0, int cursorY = 0) {
    PaneScreen s;
    std::memset(&s, 0xEE, sizeof s);  // everything must be written
    EXPECT_TRUE(ParsePaneCapture(text.data(), text.size(), columns, rows, cursorX, cursorY, s));
    return s;
}

const pc::Cell& At(const PaneScreen& s, int column, int row) { return s.cells[row - 1][column - 1]; }

std::string Row(const PaneScreen& s, int row, int from, int to) {
    std::string r;
    for (int c = from; c <= to; ++c) r += static_cast<char>(At(s, c, row).character);
    return r;
}

bool IsDefaultBlank(const pc::Cell& c) { return c.character == ' ' && c.attribute == 0x07; }

TEST(PaneCapture, ColoursBecomeTheNearestTextColours) {
    struct Case {
        const char* sgr;
        uint8_t attribute;
    };
    const Case cases[] = {
        {"", 0x07},                        // the defaults: light grey on black
        {"\x1b[31m", 0x04},                // ANSI red is the PC's colour 4
        {"\x1b[34;43m", 0x61},             // blue on brown
        {"\x1b[1;32m", 0x0A},              // bold brightens
        {"\x1b[1m", 0x0F},                 // ... the default foreground too
        {"\x1b[92m", 0x0A},                // the bright eight
        {"\x1b[107m", 0x77},               // a bright background: the nearest of the dark eight
        {"\x1b[38;5;11m", 0x0E},           // 256 colours: the first sixteen as the sixteen
        {"\x1b[38;5;3;1m", 0x0E},          // bold brightens an indexed basic colour
        {"\x1b[38;5;196m", 0x04},          // the cube
        {"\x1b[48;5;21m", 0x17},           // the cube, behind
        {"\x1b[38;5;240m", 0x08},          // the grey ramp
        {"\x1b[38;2;170;85;0m", 0x06},     // 24-bit: brown exactly
        {"\x1b[1;38;2;170;85;0m", 0x06},   // bold leaves 24-bit colour alone
        {"\x1b[38;2;250;250;90m", 0x0E},   // 24-bit: near yellow
        {"\x1b[48;2;0;160;170m", 0x37},    // 24-bit behind: near cyan
        {"\x1b[38:2::255:255:255m", 0x0F}, // the ':' form with a colour space
        {"\x1b[38:2:0:170:0m", 0x02},      // ... and without
        {"\x1b[38:5:4m", 0x01},            // ... indexed
        {"\x1b[38;5;196;44m", 0x14},       // parameters after an extended colour still count
        {"\x1b[38;2;0;0;170;41m", 0x41},
        {"\x1b[7m", 0x70},                 // reverse of the defaults
        {"\x1b[31;44;7m", 0x41},           // reverse swaps the two
        {"\x1b[1;7m", 0x70},               // a bright colour behind becomes its dark one
        {"\x1b[5;36m", 0x83},              // blink
        {"\x1b[1;31m\x1b[0m", 0x07},       // reset
        {"\x1b[1;31m\x1b[m", 0x07},        // reset without a parameter
        {"\x1b[1;31m\x1b[22m", 0x04},      // bold off
        {"\x1b[7;34m\x1b[27m", 0x01},      // reverse off
        {"\x1b[5;34m\x1b[25m", 0x01},      // blink off
        {"\x1b[35;46m\x1b[39m", 0x37},     // default foreground
        {"\x1b[35;46m\x1b[49m", 0x05},     // default background
        {"\x1b[58;5;3;31m", 0x04},         // the underline's colour is skipped
        {"\x1b[58;2;1;2;3;32m", 0x02},
        {"\x1b[4:3;33m", 0x06},            // underline styles and the rest are not shown
        {"\x1b[2;3;4;9;53m", 0x07},
        {"\x1b[>4;2m", 0x07},              // not SGR: a private marker
        {"\x1b[32m\x1b]8;;http://example.org/\x1b\\", 0x02},  // a hyperlink's string is not text
        {"\x1b]0;title\x07\x1b[33m", 0x06},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* p = c.sgr; *p; ++p) label += *p == '\x1b' ? std::string("\\e") : std::string(1, *p);
        const PaneScreen s = Parse(std::string(c.sgr) + "X");
        EXPECT_EQ(At(s, 1, 1).character, 'X') << label;
        EXPECT_EQ(At(s, 1, 1).attribute, c.attribute) << label;
        EXPECT_TRUE(IsDefaultBlank(At(s, 2, 1))) << label;
    }
}

TEST(PaneCapture, CharactersBecomeCodePage437) {
    struct Case {
        const char* text;
        std::vector<uint8_t> codes;  // from column 1
    };
    const Case cases[] = {
        {"Az~ 9", {'A', 'z', '~', ' ', '9'}},
        {"═░▓█", {0xCD, 0xB0, 0xB2, 0xDB}},
        {"éöÄ£", {0x82, 0x94, 0x8E, 0x9C}},
        {"☺♥⌂", {0x01, 0x03, 0x7F}},
        {"€x", {'?', 'x'}},                        // not in code page 437
        {"中文a", {'?', ' ', '?', ' ', 'a'}},       // wide: two cells
        {"😀b", {'?', ' ', 'b'}},
        {"a\xcc\x81" "b", {'a', 'b'}},             // a combining accent takes no cell
        {"\xff\xfe" "A", {'?', '?', 'A'}},         // not UTF-8
        {"\xc3(", {'?', '('}},
        {"\xe4\xb8", {'?', '?', ' '}},             // cut short at the end
        {"a\rb\tc\x7f", {'a', 'b', 'c', ' '}},     // controls have no cell
    };
    for (const Case& c : cases) {
        const PaneScreen s = Parse(c.text);
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(At(s, static_cast<int>(i) + 1, 1).character, c.codes[i]) << c.text << " column " << i + 1;
    }
    // Both cells of a wide character take its colours.
    const PaneScreen s = Parse("\x1b[44m中\x1b[0mx");
    EXPECT_EQ(At(s, 1, 1).attribute, 0x17);
    EXPECT_EQ(At(s, 2, 1).attribute, 0x17);
    EXPECT_EQ(At(s, 3, 1).attribute, 0x07);
}

TEST(PaneCapture, ShortLinesAndFewLinesLeaveDefaultBlanks) {
    // tmux writes only the changes, so the colours carry over a line break,
    // but cells after a line's end are the pane's own blanks.
    const PaneScreen s = Parse("ab\n\x1b[31mcd\nef", 80, 25, 2, 2);
    EXPECT_EQ(Row(s, 1, 1, 3), "ab ");
    EXPECT_EQ(At(s, 1, 1).attribute, 0x07);
    EXPECT_EQ(Row(s, 2, 1, 2), "cd");
    EXPECT_EQ(At(s, 1, 2).attribute, 0x04);
    EXPECT_EQ(Row(s, 3, 1, 2), "ef");
    EXPECT_EQ(At(s, 2, 3).attribute, 0x04);
    for (int row = 1; row <= 25; ++row)
        for (int column = row <= 3 ? 3 : 1; column <= 80; ++column)
            EXPECT_TRUE(IsDefaultBlank(At(s, column, row))) << column << "," << row;
    EXPECT_EQ(s.cursorColumn, 3);
    EXPECT_EQ(s.cursorRow, 3);
    // Nothing beyond the pane's last line or past its right edge counts.
    const PaneScreen t = Parse("a\nb\nc", 3, 2);
    EXPECT_EQ(Row(t, 1, 1, 2), "a ");
    EXPECT_EQ(Row(t, 2, 1, 2), "b ");
    EXPECT_EQ(At(t, 1, 3).character, ' ');
    const PaneScreen u = Parse("abcdef", 3, 2);
    EXPECT_EQ(Row(u, 1, 1, 6), "abc   ");
}

// A pane full of a pattern: the character at pane cell (x, y), 0-based.
char PaneChar(int x, int y) { return static_cast<char>('A' + (x + 3 * y) % 26); }

TEST(PaneCapture, TheScreenIsTheCentredAreaOfTheFullPane) {
    struct Case {
        int columns, rows;
        int left, top;  // the pane cell under the screen's (1, 1), as the renderer centres it
    };
    const Case cases[] = {
        {80, 25, 0, 0}, {100, 30, 10, 2}, {81, 26, 0, 0}, {83, 28, 1, 1},
        {60, 20, 0, 0}, {100, 20, 10, 0}, {60, 40, 0, 7},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int y = 0; y < c.rows; ++y) {
            for (int x = 0; x < c.columns; ++x) text += PaneChar(x, y);
            text += '\n';
        }
        const PaneScreen s = Parse(text, c.columns, c.rows);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                const int x = column - 1 + c.left;
                const int y = row - 1 + c.top;
                const char want = x < c.columns && y < c.rows ? PaneChar(x, y) : ' ';
                ASSERT_EQ(At(s, column, row).character, want)
                    << c.columns << "x" << c.rows << " at " << column << "," << row;
                ASSERT_EQ(At(s, column, row).attribute, 0x07);
            }
    }
}

TEST(PaneCapture, TheCursorStaysInsideTheArea) {
    struct Case {
        int columns, rows, x, y;
        int column, row;
    };
    const Case cases[] = {
        {80, 25, 0, 0, 1, 1},     {80, 25, 79, 24, 80, 25}, {80, 25, 12, 7, 13, 8},
        {100, 30, 10, 2, 1, 1},   {100, 30, 40, 20, 31, 19}, {100, 30, 3, 0, 1, 1},
        {100, 30, 95, 29, 80, 25}, {60, 20, 59, 19, 60, 20},
    };
    for (const Case& c : cases) {
        const PaneScreen s = Parse("", c.columns, c.rows, c.x, c.y);
        EXPECT_EQ(s.cursorColumn, c.column) << c.columns << "x" << c.rows << " " << c.x << "," << c.y;
        EXPECT_EQ(s.cursorRow, c.row) << c.columns << "x" << c.rows << " " << c.x << "," << c.y;
    }
}

TEST(PaneCapture, TheReportCarriesCursorAndSizeFirst) {
    const std::string good = "5 3 100 30\n\n\n\x1b[1;33m          hi";
    PaneScreen s;
    ASSERT_TRUE(ParsePaneReport(good.data(), good.size(), s));
    EXPECT_EQ(At(s, 1, 1).character, 'h');  // row 3 of the pane is row 1 of the area
    EXPECT_EQ(At(s, 1, 1).attribute, 0x0E);
    EXPECT_EQ(s.cursorColumn, 1);
    EXPECT_EQ(s.cursorRow, 2);
    for (const char* bad : {"", "\n", "5 3 80\n", "5 3 80 25", "a b c d\n", "5 3 0 25\n", "5 3 80 0\n",
                            "-1 3 80 25\n", "5  3 80 25\n", "5 3 80 25 1\n", "99999999 3 80 25\n"}) {
        EXPECT_FALSE(ParsePaneReport(bad, std::strlen(bad), s)) << bad;
    }
}

TEST(PaneCapture, TheSixteenColoursAreTheModeThreePalette) {
    pc::PowerOn();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kModeThreeColours[i], pc::TextColourRgb(i)) << i;
}

// A stand-in for tmux: a shell script in a folder of its own.
class FakeTmux : public ::testing::Test {
protected:
    std::string dir;
    std::string path;

    void SetUp() override {
        dir = MakeTempDir();
        path = dir + "/tmux";
        pc::PowerOn();
        before = pc::TheMachine;
    }
    void Script(const std::string& body) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }
    bool MachineUntouched() {
        return std::memcmp(before.cells, pc::TheMachine.cells, sizeof before.cells) == 0 &&
               pc::TheMachine.cursorColumn == before.cursorColumn && pc::TheMachine.cursorRow == before.cursorRow;
    }
    pc::Machine before;
};

TEST_F(FakeTmux, ItsReportBecomesTheScreenFoundAtStart) {
    Script("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
           "printf '3 1 80 25\\nfirst\\n\\033[44msecond\\n'");
    ASSERT_TRUE(TakeStartScreenFromTmuxAt(path.c_str(), "%12", 2000));
    EXPECT_EQ(ReadWholeFile(dir + "/args"),
              "display-message\n-p\n-t\n%12\n#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}\n;\n"
              "capture-pane\n-p\n-e\n-N\n-t\n%12\n");
    const pc::Machine& m = pc::TheMachine;
    for (int column = 1; column <= 6; ++column) {
        EXPECT_EQ(m.cells[0][column - 1].character, "first "[column - 1]);
        EXPECT_EQ(m.cells[0][column - 1].attribute, 0x07);
    }
    EXPECT_EQ(m.cells[1][0].character, 's');
    EXPECT_EQ(m.cells[1][0].attribute, 0x17);
    EXPECT_EQ(m.cursorColumn, 4);
    EXPECT_EQ(m.cursorRow, 2);
    // The shape stays the start-up one.
    EXPECT_EQ(m.cursorStart, pc::kCursorStartAtPowerOn);
    EXPECT_EQ(m.cursorEnd, pc::kCursorEndAtPowerOn);
}

TEST_F(FakeTmux, AnyFailureLeavesTheMachineAsItWas) {
    const char* report = "printf '3 1 80 25\\nfirst\\n'";
    const std::string cases[] = {
        std::string(report) + "; exit 1",  // tmux says no (an old one, say)
        "echo 'unknown flag -N' >&2; exit 1",
        "printf 'no report\\n'",           // nothing it can read
        "printf ' 1 80 25\\nfirst\\n'",
        std::string(report) + "; exec sleep 5",  // the output never ends
        "exec sleep 5",
        "kill -9 $$",
    };
    for (const std::string& body : cases) {
        Script(body);
        EXPECT_FALSE(TakeStartScreenFromTmuxAt(path.c_str(), "%0", 300)) << body;
        EXPECT_TRUE(MachineUntouched()) << body;
    }
    EXPECT_FALSE(TakeStartScreenFromTmuxAt((dir + "/none").c_str(), "%0", 300));
    Script(report);
    for (const char* pane : {"", "0", "%", "%1;", "-t%1", "%123456789012345678"})
        EXPECT_FALSE(TakeStartScreenFromTmuxAt(path.c_str(), pane, 300)) << pane;
    EXPECT_TRUE(MachineUntouched());
}

TEST_F(FakeTmux, ATmuxThatTakesTooLongIsKilledAndReaped) {
    Script("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 30");
    EXPECT_FALSE(TakeStartScreenFromTmuxAt(path.c_str(), "%0", 300));
    const pid_t pid = std::atoi(ReadWholeFile(dir + "/pid").c_str());
    ASSERT_GT(pid, 0);
    // Not even a zombie is left.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// The environment that says the program runs in tmux, put back afterwards.
class TmuxEnvironment : public FakeTmux {
protected:
    void SetUp() override {
        FakeTmux::SetUp();
        for (const char* name : {"PATH", "TMUX", "TMUX_PANE"}) {
            const char* v = std::getenv(name);
            saved.push_back({name, v ? v : "", v != nullptr});
        }
        // Builtins only: PATH is the test's.
        Script(": > \"${0%/*}/ran\"; printf '0 0 80 25\\ninside\\n'");
    }
    void TearDown() override {
        for (const auto& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    void Set(const char* dirs, const char* tmux, const char* pane) {
        setenv("PATH", dirs, 1);
        tmux ? setenv("TMUX", tmux, 1) : unsetenv("TMUX");
        pane ? setenv("TMUX_PANE", pane, 1) : unsetenv("TMUX_PANE");
    }
    bool Ran() {
        struct stat st;
        const bool ran = stat((dir + "/ran").c_str(), &st) == 0;
        unlink((dir + "/ran").c_str());
        return ran;
    }
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
};

TEST_F(TmuxEnvironment, OnlyInsideTmuxAndOnlyAnAbsolutePathIsRun) {
    struct Case {
        std::string path;
        const char* tmux;
        const char* pane;
        bool runs;
    };
    // A relative entry must not find the script in the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const Case cases[] = {
        {"/nonexistent:" + dir, "/tmp/tmux-0/default,1,0", "%3", true},
        {dir, nullptr, "%3", false},
        {dir, "", "%3", false},
        {dir, "/tmp/tmux-0/default,1,0", nullptr, false},
        {dir, "/tmp/tmux-0/default,1,0", "3", false},
        {"/nonexistent", "/tmp/tmux-0/default,1,0", "%3", false},
        {".", "/tmp/tmux-0/default,1,0", "%3", false},
        {"/nonexistent::", "/tmp/tmux-0/default,1,0", "%3", false},
    };
    for (const Case& c : cases) {
        pc::PowerOn();
        Set(c.path.c_str(), c.tmux, c.pane);
        TakeStartScreenFromTmux();
        EXPECT_EQ(Ran(), c.runs) << c.path << " " << (c.tmux ? c.tmux : "(unset)") << " " << (c.pane ? c.pane : "(unset)");
        EXPECT_EQ(pc::TheMachine.cells[0][0].character, c.runs ? 'i' : ' ');
    }
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
