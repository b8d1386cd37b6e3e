// The renderer at the edges of what terminals are: too small, sixteen
// colours, a light background behind the printed screen, and the markers of
// synchronized update, which must only ever come in pairs around a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_state.h"
#include "tests/sim_process.h"
#include "tests/vterm_screen.h"
#include "vt/colour.h"
#include "vt/render.h"

using pc::TheMachine;

namespace {

char Buffer[kRenderBufferBytes];

std::string Frame(int64_t now = 0) {
    std::string out;
    do out.append(Buffer, RenderFrame(now, Buffer, sizeof Buffer));
    while (RenderPending());
    return out;
}

TEST(Notice, FitsEveryTerminalTooSmallAndTellsBothSizes) {
    struct Case {
        int columns, rows;
    };
    std::vector<Case> cases;
    for (int columns = 20; columns <= 90; ++columns) cases.push_back({columns, columns >= 80 ? 23 : 20});
    for (int rows = 1; rows <= 23; ++rows) cases.push_back({20, rows});
    cases.push_back({79, 200});
    cases.push_back({1000, 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        pc::PowerOn();
        RenderTerminal t;
        t.columns = c.columns;
        t.rows = c.rows;
        RenderReset(t);
        ASSERT_TRUE(RenderTooSmall());
        VtermScreen s(c.columns, c.rows);
        s.Feed(Frame());
        std::string all;
        for (int y = 0; y < c.rows; ++y) {
            const std::string row = s.Line(y);
            EXPECT_LT(static_cast<int>(row.size()), c.columns) << "row " << y << " reaches the last column: " << row;
            all += row + "\n";
        }
        const std::string present = std::to_string(c.columns) + " x " + std::to_string(c.rows);
        if (c.rows >= 2) {
            EXPECT_NE(all.find("80 x 24"), std::string::npos) << all;
            EXPECT_NE(all.find(present), std::string::npos) << all;
        }
        if (c.rows >= 3) {
            EXPECT_NE(all.find("tovaskel-apply"), std::string::npos) << all;
        }
    }
}

// In tmux, an 80 x 24 terminal gives a pane of 80 x 23 under the status
// line: there the notice says how to get the row; elsewhere, and in a pane
// short of more than that row, it does not.
TEST(Notice, ATmuxPaneOneRowShortSaysHowToGetTheRow) {
    const struct {
        int columns, rows;
        bool tmux, tip;
    } cases[] = {{80, 23, true, true},  {120, 23, true, true}, {80, 23, false, false},
                 {80, 22, true, false}, {79, 23, true, false}, {60, 20, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + (c.tmux ? " in tmux" : ""));
        pc::PowerOn();
        RenderTerminal t;
        t.columns = c.columns;
        t.rows = c.rows;
        t.tmuxPane = c.tmux;
        RenderReset(t);
        VtermScreen s(c.columns, c.rows);
        s.Feed(Frame());
        std::string all;
        for (int y = 0; y < c.rows; ++y) all += s.Line(y) + "\n";
        EXPECT_NE(all.find("80 x 24"), std::string::npos) << all;
        EXPECT_EQ(all.find("set -g status off") != std::string::npos, c.tip) << all;
        EXPECT_EQ(all.find("25 rows") != std::string::npos, c.tip) << all;
    }
}

TEST(Notice, TwentyFourRowsAndEightyColumnsAreEnough) {
    const struct {
        int columns, rows;
        bool tooSmall;
    } cases[] = {{80, 24, false}, {80, 25, false}, {200, 24, false}, {79, 24, true}, {80, 23, true}, {79, 60, true}};
    for (const auto& c : cases) {
        RenderResize(c.columns, c.rows);
        EXPECT_EQ(RenderTooSmall(), c.tooSmall) << c.columns << " x " << c.rows;
    }
}

TEST(SixteenColours, BrightColoursAreColoursOfTheirOwnNeverBold) {
    pc::PowerOn();
    RenderTerminal t;
    t.colours = ColourDepth::Ansi16;
    RenderReset(t);
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) pc::CellToChange(1 + fg * 4 + bg % 4, 1 + bg) = {'x', static_cast<uint8_t>(bg << 4 | fg)};
    pc::MachineToChange().blinkEnabled = false;
    pc::CellToChange(1, 20) = {'y', 0xF0};  // a bright background: white behind black
    const std::string bytes = Frame();
    // Every SGR parameter, one by one.
    std::vector<int> params;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        const size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || bytes[end] != 'm') continue;
        const std::string list = bytes.substr(at + 2, end - at - 2);
        for (size_t p = 0; p <= list.size();) {
            const size_t semi = list.find(';', p);
            const std::string one = list.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            params.push_back(one.empty() ? 0 : std::stoi(one));
            if (semi == std::string::npos) break;
            p = semi + 1;
        }
    }
    for (int p : params) {
        EXPECT_TRUE(p == 0 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97) ||
                    (p >= 100 && p <= 107))
            << "SGR " << p;
    }
    for (int want : {90, 91, 97, 107, 34, 44})
        EXPECT_NE(std::find(params.begin(), params.end(), want), params.end()) << "SGR " << want << " in\n" << bytes;
}

// A terminal whose own cursor may not show (urxvt): the cursor is drawn into
// its cell in the cell's foreground, and the terminal's is kept hidden.
TEST(DrawnCursor, TheCellUnderTheCursorShowsIt) {
    pc::PowerOn();
    pc::CellToChange(3, 2) = {' ', 0x1E};  // yellow on blue
    pc::CellToChange(4, 2) = {'x', 0x1C};  // light red on blue
    pc::MachineToChange().cursorColumn = 3;
    pc::MachineToChange().cursorRow = 2;
    pc::MachineToChange().cursorStart = 6;  // an underline, as the form's
    pc::MachineToChange().cursorEnd = 7;
    RenderTerminal t;
    t.drawsCursor = true;
    RenderReset(t);
    VtermScreen s(80, 25);
    std::string bytes = Frame();
    s.Feed(bytes);
    EXPECT_TRUE(s.Cell(2, 1).attrs.underline);
    EXPECT_EQ(s.Foreground(2, 1), 0xFFFF55u);
    EXPECT_EQ(s.Background(2, 1), 0x0000AAu);
    EXPECT_FALSE(s.Cell(3, 1).attrs.underline);
    EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos) << "the terminal's own cursor stays hidden";

    pc::MachineToChange().cursorColumn = 4;
    s.Feed(Frame());
    EXPECT_FALSE(s.Cell(2, 1).attrs.underline) << "the cell it left is as before";
    EXPECT_TRUE(s.Cell(3, 1).attrs.underline);
    EXPECT_EQ(s.Foreground(3, 1), 0xFF5555u);

    pc::MachineToChange().cursorStart = 0;  // a block: the cell's colours swapped
    s.Feed(Frame());
    EXPECT_FALSE(s.Cell(3, 1).attrs.underline);
    EXPECT_EQ(s.Background(3, 1), 0xFF5555u);
    EXPECT_EQ(s.Foreground(3, 1), 0x0000AAu);

    pc::MachineToChange().cursorStart = 0x20;  // off
    s.Feed(Frame());
    EXPECT_EQ(s.Background(3, 1), 0x0000AAu);
    EXPECT_EQ(s.Foreground(3, 1), 0xFF5555u);
}

TEST(PrintedScreen, IsOneWholeBlockOnALightTerminal) {
    pc::PowerOn();
    for (auto& row : pc::MachineToChange().cells)
        for (pc::Cell& c : row) c = {' ', 0x07};
    const char* text = "Send the record";
    for (int i = 0; text[i]; ++i) pc::CellToChange(3 + i, 2) = {static_cast<uint8_t>(text[i]), 0x1E};
    pc::CellToChange(5, 6) = {'.', 0x07};  // the last row that shows something
    RenderReset(RenderTerminal{});
    VtermScreen s(80, 25);
    VTermColor black, white;
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_color_rgb(&white, 255, 255, 255);
    vterm_state_set_default_colors(vterm_obtain_state(s.vt), &black, &white);
    vterm_screen_reset(s.screen, 1);
    std::string bytes(Buffer, RenderPrintScreen(Buffer, sizeof Buffer));
    s.Feed(bytes);
    EXPECT_EQ(s.Line(1), "  Send the record");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint32_t want = y == 1 && x >= 2 && x < 17 ? 0x0000AAu : 0x000000u;
            ASSERT_EQ(s.Background(x, y), want) << "cell " << x << "," << y;
        }
    for (int x = 0; x < 80; ++x) EXPECT_EQ(s.Background(x, 6), 0xFFFFFFu) << "below the block stays the terminal's";
    EXPECT_EQ(s.Cursor().row, 6);
    EXPECT_EQ(s.Cursor().col, 0);
    // Each line ends in plain colours, so nothing of the block spills over.
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2), ++lines)
        EXPECT_EQ(bytes.compare(at - 4, 4, "\x1b[0m"), 0) << "line " << lines;
    EXPECT_EQ(lines, 6u);
}

// In a whole run of the program, every end marker closes a frame that a start
// marker opened, and every frame is closed.
TEST(SynchronizedUpdate, MarkersComeOnlyInPairsAroundFrames) {
    for (const char* keys : {"<down><enter>", "<enter>Ann<enter>annex<esc>"}) {
        const std::string dir = MakeTempDir();
        const SimResult r =
            RunSim({{"--keys", keys, "--key-gap", "300", "--terminal-bytes", dir + "/bytes"}, dir});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = ReadWholeFile(dir + "/bytes");
        bool open = false;
        int frames = 0;
        for (size_t at = bytes.find("\x1b[?2026"); at != std::string::npos; at = bytes.find("\x1b[?2026", at + 1)) {
            const char mark = bytes[at + 7];
            ASSERT_TRUE(mark == 'h' || mark == 'l');
            ASSERT_EQ(mark == 'l', open) << keys << ": " << (open ? "a start inside a frame" : "an end outside a frame")
                                         << " at byte " << at;
            open = mark == 'h';
            frames += mark == 'l';
        }
        EXPECT_FALSE(open);
        EXPECT_GT(frames, 10);
        const size_t leave = bytes.rfind("\x1b[?1049l");
        ASSERT_NE(leave, std::string::npos);
        EXPECT_EQ(bytes.find("\x1b[?2026", bytes.rfind("\x1b[?2026l") + 1), std::string::npos);
    }
    char cut[256];
    RenderReset(RenderTerminal{});
    const std::string leave(cut, RenderLeave(cut, sizeof cut, true));
    EXPECT_EQ(leave.rfind("\x1b[?2026l", 0), 0u) << "a frame cut short is ended first";
}

}  // namespace

namespace {

// An ANSI-BBS terminal (a door's): the bright eight only as bold on the
// eight, no bright backgrounds, and bold undone only by a reset. Checked in
// libvterm set up as such a terminal, after a frame of every pair of colours
// and after one that turns each cell's colours about.
TEST(AnsiBbsColours, BoldBrightensAndBackgroundsStayDim) {
    pc::PowerOn();
    RenderTerminal t;
    t.colours = ColourDepth::AnsiBbs;
    t.cursor = CursorControl::None;
    RenderReset(t);
    auto pcRgb = [](int colour) { return pc::TextColourRgb(colour); };
    VtermScreen s(80, 25);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame ? "the second frame" : "the first frame");
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg) {
                const int f = frame ? 15 - fg : fg;
                pc::CellToChange(1 + fg * 4 + bg % 4, 1 + bg) = {'x', static_cast<uint8_t>(bg << 4 | f)};
            }
        const std::string bytes = Frame();
        for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
            const size_t end = bytes.find_first_not_of("0123456789;", at + 2);
            if (end == std::string::npos || bytes[end] != 'm') continue;
            const std::string list = bytes.substr(at + 2, end - at - 2);
            for (size_t p = 0; p <= list.size();) {
                const size_t semi = list.find(';', p);
                const std::string one = list.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
                const int v = one.empty() ? 0 : std::stoi(one);
                EXPECT_TRUE(v == 0 || v == 1 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47)) << "SGR " << v;
                if (semi == std::string::npos) break;
                p = semi + 1;
            }
        }
        s.Feed(bytes);
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg) {
                const int x = fg * 4 + bg % 4, y = bg;
                const int f = frame ? 15 - fg : fg;
                if (f != bg) {
                    EXPECT_EQ(s.Foreground(x, y), pcRgb(f)) << "fg " << f << " bg " << bg;
                }
                EXPECT_EQ(s.Background(x, y), pcRgb(bg)) << "fg " << f << " bg " << bg;
            }
    }
    // Without blink a bright background is the nearest of the eight.
    pc::MachineToChange().blinkEnabled = false;
    pc::CellToChange(1, 20) = {'y', 0xE0};  // black on yellow
    s.Feed(Frame());
    EXPECT_EQ(s.Background(0, 19), pcRgb(NearestAnsi16(pcRgb(14), false)));
    EXPECT_EQ(s.Foreground(0, 19), pcRgb(0));
}

// Taking the terminal resets the character sets only where there are sets:
// a code page 437 terminal (a BBS one) could show SI as a glyph.
TEST(TakingTheTerminal, CharacterSetsAreResetOnlyWhereThereAreSets) {
    struct Case {
        const char* what;
        bool cp437;
        bool reset;
    };
    const Case cases[] = {{"a VT terminal", false, true}, {"a code page 437 terminal", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTerminal t;
        t.utf8 = !c.cp437;
        t.c1Glyphs = c.cp437;
        RenderReset(t);
        const std::string bytes(Buffer, RenderEnter(Buffer, sizeof Buffer));
        EXPECT_EQ(bytes.find("\x1b(B") != std::string::npos, c.reset);
        EXPECT_EQ(bytes.find('\x0f') != std::string::npos, c.reset);
        EXPECT_NE(bytes.find("\x1b[4l\x1b[?6l\x1b[r"), std::string::npos) << "replace mode, the whole screen";
    }
}

}  // namespace
