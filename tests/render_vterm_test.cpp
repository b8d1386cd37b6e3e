// The renderer against a terminal emulator that nobody here wrote: its bytes
// are fed to libvterm, and after every present each cell must show the glyph
// and the colours that the emulated PC holds, with the cursor where the PC's
// is, in its shape, on or off.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "sim/host_sim.h"
#include "sim/terminal_bytes.h"
#include "vt/colour.h"
#include "vt/render.h"
#include "tests/sim_process.h"
#include "tests/vterm_screen.h"

using pc::TheMachine;

namespace {

// What a terminal of sixteen colours shows for each of the PC's sixteen.
constexpr uint32_t kVgaInPcOrder[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Whether a colour that went out for `want` is close enough: exact with 24-bit
// colour, the nearest of sixteen, within half a step of the 256-colour cube.
bool ColourFits(uint32_t got, uint32_t want, ColourDepth depth) {
    if (depth == ColourDepth::Direct) return got == want;
    if (depth == ColourDepth::Ansi16) return got == kVgaInPcOrder[NearestAnsi16(want, true)];
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (d > 48 || d < -48) return false;
    }
    return true;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}

// Every cell of the machine that the terminal shows against the terminal (a
// terminal of 24 rows shows rows 1-24); the first few differences as text.
std::string Differences(VtermScreen& t, int64_t now, int columns, int rows, ColourDepth depth) {
    const int left = (columns - 80) / 2;
    const int top = rows == 24 ? 0 : (rows - 25) / 2;
    const int shownRows = rows == 24 ? 24 : 25;
    std::string out;
    int count = 0;
    auto note = [&](int col, int row, const std::string& what) {
        if (++count <= 5) out += "(" + std::to_string(col) + "," + std::to_string(row) + ") " + what + "\n";
    };
    const bool blinkVisible = RenderBlinkVisible(now);
    auto sameOnTerminal = [&](uint32_t a, uint32_t b) {
        if (depth == ColourDepth::Ansi16) return NearestAnsi16(a, true) == NearestAnsi16(b, true);
        return depth == ColourDepth::Direct ? a == b : NearestXterm256(a) == NearestXterm256(b);
    };
    for (int row = 1; row <= shownRows; ++row)
        for (int col = 1; col <= 80; ++col) {
            const pc::Cell& c = pc::CellAt(col, row);
            const uint32_t fg = pc::TextColourRgb(c.attribute & 15);
            const uint32_t bg =
                pc::TextColourRgb(TheMachine.blinkEnabled ? (c.attribute >> 4) & 7 : (c.attribute >> 4) & 15);
            const bool hidden = TheMachine.blinkEnabled && (c.attribute & 0x80) && !blinkVisible;
            const bool blank = c.character == 0 || c.character == ' ' || c.character == 0xFF || hidden ||
                               sameOnTerminal(fg, bg);
            const VTermScreenCell cell = t.Cell(left + col - 1, top + row - 1);
            const uint32_t glyph = cell.chars[0] ? cell.chars[0] : ' ';
            const uint32_t gotFg = t.Rgb(cell.fg);
            const uint32_t gotBg = t.Rgb(cell.bg);
            if (cell.attrs.reverse || cell.attrs.blink) note(col, row, "has reverse or blink");
            if (blank) {
                if (glyph != ' ' && !(glyph == Cp437ToUnicode(c.character) && gotFg == gotBg))
                    note(col, row, "should be blank, shows U+" + Hex(glyph));
                if (!ColourFits(gotBg, bg, depth)) note(col, row, "background " + Hex(gotBg) + " for " + Hex(bg));
                continue;
            }
            if (glyph != Cp437ToUnicode(c.character))
                note(col, row, "glyph U+" + Hex(glyph) + " for code " + std::to_string(c.character));
            if (!ColourFits(gotFg, fg, depth)) note(col, row, "foreground " + Hex(gotFg) + " for " + Hex(fg));
            if (c.character != 0xDB && !ColourFits(gotBg, bg, depth))
                note(col, row, "background " + Hex(gotBg) + " for " + Hex(bg));
        }
    // The border of a larger terminal stays black.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            if (x >= left && x < left + 80 && y >= top && y < top + shownRows) continue;
            const VTermScreenCell cell = t.Cell(x, y);
            if ((cell.chars[0] && cell.chars[0] != ' ') || !ColourFits(t.Rgb(cell.bg), 0, depth))
                note(x - left + 1, y - top + 1, "border not black");
        }
    const uint8_t start = TheMachine.cursorStart;
    const bool visible =
        !(start & pc::kCursorOffBit) && (start & 0x1F) <= (TheMachine.cursorEnd & 0x1F) && TheMachine.cursorRow <= shownRows;
    if (t.cursorVisible != visible) note(0, 0, visible ? "cursor hidden" : "cursor shown");
    if (visible) {
        const VTermPos p = t.Cursor();
        if (p.col != left + TheMachine.cursorColumn - 1 || p.row != top + TheMachine.cursorRow - 1)
            note(TheMachine.cursorColumn, TheMachine.cursorRow,
                 "cursor at " + std::to_string(p.col - left + 1) + "," + std::to_string(p.row - top + 1));
        const int shape = (start & 0x1F) >= 5 ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK;
        if (t.cursorShape != shape) note(0, 0, "cursor shape " + std::to_string(t.cursorShape));
    }
    if (count > 5) out += "... " + std::to_string(count - 5) + " more\n";
    return out;
}

// Renders the machine now, in pieces of at most `capacity` bytes, into the
// terminal (and after `sent`, where given).
size_t Present(VtermScreen& t, int64_t now, size_t capacity = kRenderBufferBytes, std::string* sent = nullptr) {
    static char buffer[kRenderBufferBytes];
    size_t total = 0;
    do {
        const size_t n = RenderFrame(now, buffer, capacity);
        t.Feed(buffer, n);
        if (sent) sent->append(buffer, n);
        total += n;
    } while (RenderPending());
    return total;
}

struct RenderCase {
    const char* name;
    ColourDepth depth;
    int columns, rows;
    // The terminal's vocabulary: synchronized update, and the glyphs it repeats.
    bool markers = true;
    GlyphRepeat repeat = GlyphRepeat::None;
};

// Runs of one cell along a row, for a terminal that repeats glyphs: blanks,
// blocks or letters, in one attribute, up to the row's end.
void RunAtRandom(std::mt19937& rng) {
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr uint8_t kGlyphs[] = {' ', 0xDB, 0xB0, 0xDF, 'x', 0xCD, 0};
    const pc::Cell cell{kGlyphs[below(sizeof kGlyphs)], static_cast<uint8_t>(rng())};
    const int row = 1 + below(25), from = 1 + below(80);
    for (int col = from, n = 1 + below(60); col <= 80 && n > 0; ++col, --n) pc::CellToChange(col, row) = cell;
}

// One random change of the machine: a new screen, palette entries as a fade
// writes them, the attribute controller and the blink bit's meaning, the
// cursor's shape, or a few cells and the cursor as typing and scrolling do.
void ChangeAtRandom(std::mt19937& rng) {
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    switch (below(8)) {
        case 0:  // a whole new screen
            for (auto& row : pc::MachineToChange().cells)
                for (pc::Cell& c : row) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
            break;
        case 1:  // palette entries, as a fade writes them
            for (int i = below(64); i > 0; --i)
                pc::MachineToChange().dac[below(64)] = {static_cast<uint8_t>(below(64)), static_cast<uint8_t>(below(64)),
                                             static_cast<uint8_t>(below(64))};
            break;
        case 2:  // the attribute controller and the blink bit's meaning
            pc::MachineToChange().attributeMap[below(16)] = static_cast<uint8_t>(below(64));
            if (below(4) == 0) pc::MachineToChange().blinkEnabled = !pc::MachineToChange().blinkEnabled;
            break;
        case 3:  // the cursor's shape
            pc::MachineToChange().cursorStart = static_cast<uint8_t>(below(0x40));
            pc::MachineToChange().cursorEnd = static_cast<uint8_t>(below(16));
            break;
        default:  // a few cells and the cursor, as typing and scrolling do
            for (int i = below(30); i > 0; --i)
                pc::CellToChange(1 + below(80), 1 + below(25)) = {static_cast<uint8_t>(rng()),
                                                            static_cast<uint8_t>(rng())};
            pc::MachineToChange().cursorColumn = 1 + below(80);
            pc::MachineToChange().cursorRow = 1 + below(25);
            break;
    }
}

// A terminal of the case's size and colours, the machine just powered on,
// and the renderer entered into the terminal's alternate screen.
class RandomFrames : public ::testing::TestWithParam<RenderCase> {
protected:
    const RenderCase& rc = GetParam();
    VtermScreen t{rc.columns, rc.rows};
    char buffer[kRenderBufferBytes];

    void SetUp() override {
        pc::PowerOn();
        RenderTerminal terminal;
        terminal.colours = rc.depth;
        terminal.columns = rc.columns;
        terminal.rows = rc.rows;
        terminal.cursorStyle = 2;
        terminal.synchronizedUpdate = rc.markers;
        terminal.repeat = rc.repeat;
        RenderReset(terminal);
        t.Feed(buffer, RenderEnter(buffer, sizeof buffer));
    }
    // The change, and for a terminal that repeats glyphs some runs of them.
    void Change(std::mt19937& rng) {
        ChangeAtRandom(rng);
        if (rc.repeat != GlyphRepeat::None)
            for (int i = static_cast<int>(rng() % 4); i > 0; --i) RunAtRandom(rng);
    }
    // Markers only for a terminal that has said it knows them; REP (seen at
    // least once) only for one that repeats.
    void CheckVocabulary(const std::string& sent) {
        if (!rc.markers) {
            EXPECT_EQ(sent.find("\x1b[?2026"), std::string::npos);
        }
        bool repeated = false;
        for (size_t at = sent.find("\x1b["); at != std::string::npos && !repeated; at = sent.find("\x1b[", at + 1)) {
            size_t end = at + 2;
            while (end < sent.size() && sent[end] >= 0x30 && sent[end] <= 0x3F) ++end;
            repeated = end < sent.size() && sent[end] == 'b';
        }
        EXPECT_EQ(repeated, rc.repeat != GlyphRepeat::None);
    }
};

// Random screens with random palettes and attributes, cursor moves and
// shapes, blink on and off, some frames written into small buffers.
TEST_P(RandomFrames, TerminalShowsWhatTheMachineHolds) {
    std::mt19937 rng(20240601u + static_cast<unsigned>(rc.columns));
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ASSERT_TRUE(t.altScreen);

    int64_t now = 0;
    std::string sent;
    for (int frame = 0; frame < 300; ++frame) {
        Change(rng);
        now += below(300);
        const size_t capacity = below(5) == 0 ? kRenderMinimumBytes + static_cast<size_t>(below(2000)) : kRenderBufferBytes;
        Present(t, now, capacity, &sent);
        const std::string diff = Differences(t, now, rc.columns, rc.rows, rc.depth);
        ASSERT_EQ(diff, "") << "frame " << frame;
    }
    sent.append(buffer, RenderLeave(buffer, sizeof buffer, true));
    CheckVocabulary(sent);
    t.Feed(buffer, RenderLeave(buffer, sizeof buffer));
    EXPECT_FALSE(t.altScreen);
    EXPECT_TRUE(t.cursorVisible);
}

// A terminal that cannot keep up is sent only some of the frames: each frame
// sent is the difference between what the terminal was sent last and the
// machine as it is by then, however many changes came in between.
TEST_P(RandomFrames, FramesSentAfterDroppedOnesCatchUp) {
    std::mt19937 rng(20250101u + static_cast<unsigned>(rc.rows));
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    int64_t now = 0;
    for (int change = 0; change < 600; ++change) {
        Change(rng);
        now += below(300);
        // Most changes are dropped, sometimes many in a row; the last never.
        if (change != 599 && below(4) != 0) continue;
        const size_t capacity = below(5) == 0 ? kRenderMinimumBytes + static_cast<size_t>(below(2000)) : kRenderBufferBytes;
        Present(t, now, capacity);
        ASSERT_EQ(Differences(t, now, rc.columns, rc.rows, rc.depth), "") << "change " << change;
        // Nothing further is owed for what was just sent.
        ASSERT_EQ(RenderFrame(now, buffer, sizeof buffer), 0u) << "change " << change;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RandomFrames,
                         ::testing::Values(RenderCase{"Truecolor80x25", ColourDepth::Direct, 80, 25},
                                           RenderCase{"Truecolor120x40", ColourDepth::Direct, 120, 40},
                                           RenderCase{"Xterm256At81x26", ColourDepth::Xterm256, 81, 26},
                                           RenderCase{"Sixteen80x25", ColourDepth::Ansi16, 80, 25},
                                           RenderCase{"Truecolor80x24", ColourDepth::Direct, 80, 24},
                                           RenderCase{"Sixteen100x24", ColourDepth::Ansi16, 100, 24},
                                           RenderCase{"RepeatAll80x25", ColourDepth::Direct, 80, 25, true, GlyphRepeat::All},
                                           RenderCase{"NoMarkers80x25", ColourDepth::Direct, 80, 25, false},
                                           RenderCase{"NoMarkersRepeatAll100x30", ColourDepth::Direct, 100, 30, false,
                                                      GlyphRepeat::All},
                                           RenderCase{"NoMarkersRepeatAscii80x24", ColourDepth::Xterm256, 80, 24, false,
                                                      GlyphRepeat::Ascii}),
                         [](const ::testing::TestParamInfo<RenderCase>& p) { return std::string(p.param.name); });

// Hand-made frames, each a change that the one before leaves the terminal
// ready for.
class HandMadeFrames : public ::testing::Test {
protected:
    VtermScreen t{80, 25};
    char buffer[kRenderBufferBytes];
    int64_t now = 0;

    void SetUp() override {
        pc::PowerOn();
        RenderTerminal terminal;
        terminal.cursorStyle = 2;
        RenderReset(terminal);
        t.Feed(buffer, RenderEnter(buffer, sizeof buffer));
    }
    void Check(const char* what) {
        Present(t, now);
        EXPECT_EQ(Differences(t, now, 80, 25, ColourDepth::Direct), "") << what;
    }
};

TEST_F(HandMadeFrames, GlyphsColoursBlinkAndCursor) {
    const uint8_t codes[] = {0x00, 0x01, 0x07, 0x0A, 0x1B, 0x7F, 0x80, 0x9B, 0xB0, 0xDB, 0xFA, 0xFE, 0xFF, '\\', '~'};
    for (size_t i = 0; i < sizeof codes; ++i) pc::CellToChange(1 + static_cast<int>(i), 1) = {codes[i], 0x1E};
    Check("every kind of code as its glyph");

    pc::CellToChange(10, 10) = {'B', 0x8C};  // blinking light red
    pc::CellToChange(11, 10) = {0xDB, 0x8C};
    Check("blink, visible phase");
    now = pc::kBlinkPhaseMs;
    EXPECT_TRUE(RenderShowsBlink());
    Check("blink, hidden phase");
    pc::MachineToChange().blinkEnabled = false;
    Check("bit 7 brightens the background instead");

    pc::MachineToChange().dac[pc::MachineToChange().attributeMap[14]] = {10, 20, 30};
    Check("one DAC entry changes every cell of its colour");
    for (auto& d : pc::MachineToChange().dac) d = {0, 0, 0};
    Check("all black: nothing visible");
    for (int i = 0; i < 64; ++i) pc::MachineToChange().dac[i] = pc::DefaultDacEntry(i);
    Check("and back");

    pc::MachineToChange().cursorColumn = 80;
    pc::MachineToChange().cursorRow = 25;
    pc::MachineToChange().cursorStart = 0;
    pc::MachineToChange().cursorEnd = 7;
    Check("a block cursor in the corner");
    pc::CellToChange(80, 25) = {'Z', 0x4F};
    pc::CellToChange(79, 25) = {'Y', 0x4F};
    Check("the last cell written, which does not scroll");
    pc::MachineToChange().cursorStart = 0x26;
    Check("the cursor off");
    pc::MachineToChange().cursorStart = 0x06;
    Check("and on again as an underline");
}

// A terminal left in another mode by whatever ran before: taking it sets
// every mode the frames rely on, so the title lands cell for cell; giving it
// back leaves it as a new terminal is (text written at the top left goes
// there, over what was there, in ASCII).
TEST(TerminalModes, TakingSetsWhatTheFramesNeedAndGivingBackLeavesThemNew) {
    const SimResult title = RunSim({{"--screen", "1"}});
    ASSERT_EQ(title.status, 0) << title.err;
    const struct {
        const char* name;
        const char* before;
    } cases[] = {
        {"insert mode", "\x1b[4h"},
        {"origin mode in a scroll region", "\x1b[5;20r\x1b[?6h"},
        {"line drawing as G1, shifted in", "\x1b)0\x0e"},
        {"line drawing as G0", "\x1b(0"},
        {"new-line mode, in which LF returns to the first column too", "\x1b[20h"},
        {"all at once", "\x1b[4h\x1b[3;22r\x1b[?6h\x1b)0\x0e\x1b[20h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VtermScreen t{80, 25};
        t.Feed(c.before);
        pc::PowerOn();
        pc::SetUpMachine([&](pc::Machine& m) {
            for (int row = 1; row <= 25; ++row)
                for (int column = 1; column <= 80; ++column)
                    pc::CellIn(m, column, row) = {title.screen.Char(column, row), title.screen.Attr(column, row)};
        });
        RenderTerminal terminal;
        terminal.cursorStyle = 2;
        RenderReset(terminal);
        char buffer[kRenderBufferBytes];
        t.Feed(buffer, RenderEnter(buffer, sizeof buffer));
        Present(t, 0);
        EXPECT_EQ(Differences(t, 0, 80, 25, ColourDepth::Direct), "");
        t.Feed(buffer, RenderLeave(buffer, sizeof buffer));
        t.Feed("\x1b[HXY\x1b[Hq");
        EXPECT_EQ(t.RowText(0, 0, 2), "qY");
    }
}

// Art whose colours interleave cell by cell, as shaded blocks do, is written
// colour by colour with cursor moves between; every step of a fade over it
// and every frame after must still leave each cell exact, in every corner.
TEST_F(HandMadeFrames, InterleavedColoursStayExactThroughAFade) {
    const uint8_t glyphs[] = {0xDB, 0xB1, ' ', 'x', 0xDC, 0xDF};
    const uint8_t attributes[] = {0x1E, 0x4F, 0x07, 0x3A, 0x70, 0x0C};
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            pc::CellToChange(col, row) = {glyphs[(col * 7 + row * 3) % 6], attributes[(col + row * 5) % 6]};
    Check("the art at full level");
    for (int level = 63; level >= 0; level -= 7) {
        for (int i = 0; i < 64; ++i) {
            const pc::DacColour d = pc::DefaultDacEntry(i);
            pc::MachineToChange().dac[i] = {static_cast<uint8_t>(d.red * level / 63), static_cast<uint8_t>(d.green * level / 63),
                                 static_cast<uint8_t>(d.blue * level / 63)};
        }
        Check(("fade level " + std::to_string(level)).c_str());
    }
    for (int i = 0; i < 64; ++i) pc::MachineToChange().dac[i] = pc::DefaultDacEntry(i);
    pc::MachineToChange().cursorColumn = 80;
    pc::MachineToChange().cursorRow = 25;
    Check("back at full level, the cursor in the corner");
    for (int col = 1; col <= 80; col += 3) pc::CellToChange(col, 25) = {'#', 0x5F};
    Check("the last row written over, up to the last column");
}

TEST_F(HandMadeFrames, NothingChangedWritesNothing) {
    Check("first frame");
    EXPECT_EQ(RenderFrame(now, buffer, sizeof buffer), 0u);
    // A cell written with what it already shows, and one whose glyph cannot be
    // seen, change nothing either.
    pc::CellToChange(5, 5) = {'x', 0x00};
    EXPECT_EQ(RenderFrame(now, buffer, sizeof buffer), 0u);
}

TEST_F(HandMadeFrames, SmallTerminalShowsNoticeUntilEnlarged) {
    for (auto& row : pc::MachineToChange().cells)
        for (pc::Cell& c : row) c = {'#', 0x1F};
    vterm_set_size(t.vt, 20, 60);
    RenderResize(60, 20);
    Present(t, now);
    EXPECT_NE(t.RowText(0, 0, 60).find("80 x 24"), std::string::npos) << t.RowText(0, 0, 60);
    EXPECT_NE(t.RowText(1, 0, 60).find("60 x 20"), std::string::npos) << t.RowText(1, 0, 60);
    pc::CellToChange(1, 1) = {'!', 0x1F};
    EXPECT_EQ(RenderFrame(now, buffer, sizeof buffer), 0u) << "the notice stays while the program goes on";
    vterm_set_size(t.vt, 30, 90);
    RenderResize(90, 30);
    Present(t, now);
    EXPECT_EQ(Differences(t, now, 90, 30, ColourDepth::Direct), "");
}

TEST_F(HandMadeFrames, LeavingPrintsTheScreenIntoTheNormalScreen) {
    RenderNoteStartScreen();
    Check("start");
    EXPECT_FALSE(RenderScreenChangedSinceStart());
    const char* line = "Send the record to the group";
    for (int i = 0; line[i]; ++i) pc::CellToChange(3 + i, 2) = {static_cast<uint8_t>(line[i]), 0x0E};
    pc::CellToChange(1, 4) = {0xC9, 0x09};
    Check("the last screen");
    EXPECT_TRUE(RenderScreenChangedSinceStart());
    t.Feed(buffer, RenderLeave(buffer, sizeof buffer));
    t.Feed(buffer, RenderPrintScreen(buffer, sizeof buffer));
    EXPECT_FALSE(t.altScreen);
    EXPECT_EQ(t.RowText(1, 0, 40), "  Send the record to the group          ");
    EXPECT_EQ(t.RowText(3, 0, 2), "\xE2\x95\x94 ");
    EXPECT_EQ(t.Rgb(t.Cell(2, 1).fg), 0xFFFF55u);
    EXPECT_EQ(t.Cursor().row, 4) << "the shell goes on below the last row that shows something";
}

// What a scripted run of the whole program presents, checked frame by frame
// in a child process (the program's modules keep their state for one run).
std::string* RunFailures;
VtermScreen* RunTerminal;

void CheckEachPresent(const char* bytes, size_t length) {
    RunTerminal->Feed(bytes, length);
    const bool frame = std::strncmp(bytes, "\x1b[?2026h", 8) == 0 && length >= 8;
    if (!frame || RenderPending() || !RunTerminal->altScreen) return;
    const std::string diff = Differences(*RunTerminal, SimNow(), 80, 25, ColourDepth::Direct);
    if (!diff.empty() && RunFailures->size() < 2000) *RunFailures += "at " + std::to_string(SimNow()) + " ms:\n" + diff;
}

std::string RunWholeProgram(const std::string& keys) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const std::string dir = MakeTempDir();  // where the record lands
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (chdir(dir.c_str()) != 0) _exit(1);
        std::string failures;
        VtermScreen t(80, 25);
        RunFailures = &failures;
        RunTerminal = &t;
        SimConfig config;
        std::string error;
        if (!ParseKeyScript(keys, config.presses, error)) failures = error;
        config.keyGapMs = 700;
        SimReset(config);
        SimObserveTerminalBytes(CheckEachPresent);
        SimStartTerminalBytes();
        try {
            RunProgram();
        } catch (const SimEnded&) {
        }
        SimCloseTerminalBytes();
        if (t.altScreen) failures += "still on the alternate screen\n";
        [[maybe_unused]] const ssize_t n = write(fds[1], failures.data(), failures.size());
        _exit(0);
    }
    close(fds[1]);
    std::string failures;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) failures.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "the run did not end normally\n";
    return failures;
}

TEST(WholeProgramOnVterm, ApplyingEveryPresentMatches) {
    EXPECT_EQ(RunWholeProgram("<enter>Ann Example<enter>annex<enter>ann@example.org<enter>27<enter>"
                              "555-0142<enter>none<enter><esc>"),
              "");
}

TEST(WholeProgramOnVterm, GoingBackEveryPresentMatches) { EXPECT_EQ(RunWholeProgram("<down><enter>"), ""); }

// The same in every vocabulary a terminal may have said it has, the frames
// drawn at each present by a renderer of that kind.
std::string* OwnSent;

void RenderEachPresent() {
    static char buffer[kRenderBufferBytes];
    do {
        const size_t n = RenderFrame(SimNow(), buffer, sizeof buffer);
        RunTerminal->Feed(buffer, n);
        OwnSent->append(buffer, n);
    } while (RenderPending());
    const std::string diff = Differences(*RunTerminal, SimNow(), 80, 25, ColourDepth::Direct);
    if (!diff.empty() && RunFailures->size() < 2000) *RunFailures += "at " + std::to_string(SimNow()) + " ms:\n" + diff;
}

std::string RunWholeProgramAs(const RenderTerminal& terminal, const std::string& keys) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const std::string dir = MakeTempDir();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (chdir(dir.c_str()) != 0) _exit(1);
        std::string failures, sent;
        VtermScreen t(80, 25);
        RunFailures = &failures;
        RunTerminal = &t;
        OwnSent = &sent;
        SimConfig config;
        std::string error;
        if (!ParseKeyScript(keys, config.presses, error)) failures = error;
        config.keyGapMs = 700;
        SimReset(config);
        static char buffer[kRenderBufferBytes];
        RenderReset(terminal);
        t.Feed(buffer, RenderEnter(buffer, sizeof buffer));
        RenderEachPresent();
        SimObservePresents(RenderEachPresent);
        try {
            RunProgram();
        } catch (const SimEnded&) {
        }
        SimObservePresents(nullptr);
        RenderEachPresent();
        sent.append(buffer, RenderLeave(buffer, sizeof buffer, true));
        if (!terminal.synchronizedUpdate && sent.find("\x1b[?2026") != std::string::npos)
            failures += "markers sent to a terminal without mode 2026\n";
        if (terminal.repeat == GlyphRepeat::None && sent.find("b") != std::string::npos) {
            for (size_t at = sent.find("\x1b["); at != std::string::npos; at = sent.find("\x1b[", at + 1)) {
                size_t end = at + 2;
                while (end < sent.size() && sent[end] >= 0x30 && sent[end] <= 0x3F) ++end;
                if (end < sent.size() && sent[end] == 'b') {
                    failures += "REP sent to a terminal that does not repeat\n";
                    break;
                }
            }
        }
        [[maybe_unused]] const ssize_t n = write(fds[1], failures.data(), failures.size());
        _exit(0);
    }
    close(fds[1]);
    std::string failures;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) failures.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "the run did not end normally\n";
    return failures;
}

TEST(WholeProgramOnVterm, EveryVocabularyEveryPresentMatches) {
    const struct {
        const char* what;
        bool markers;
        GlyphRepeat repeat;
    } vocabularies[] = {
        {"markers and REP", true, GlyphRepeat::All},
        {"no markers", false, GlyphRepeat::None},
        {"no markers, REP", false, GlyphRepeat::All},
        {"no markers, REP of ASCII", false, GlyphRepeat::Ascii},
    };
    for (const auto& v : vocabularies) {
        RenderTerminal terminal;
        terminal.cursorStyle = 2;
        terminal.synchronizedUpdate = v.markers;
        terminal.repeat = v.repeat;
        EXPECT_EQ(RunWholeProgramAs(terminal,
                                    "<enter>Ann Example<enter>annex<enter>ann@example.org<enter>27<enter>"
                                    "555-0142<enter>none<enter><esc>"),
                  "")
            << v.what << ", applying";
        EXPECT_EQ(RunWholeProgramAs(terminal, "<down><enter>"), "") << v.what << ", going back";
    }
}

// The driver's --terminal-bytes: a run from a random initial screen, fed to
// libvterm whole, must leave the screen that the driver's JSON describes on
// the alternate screen, then give the normal screen back.
TEST(TerminalBytesFile, ReplaysToTheFinalScreen) {
    const std::string dir = MakeTempDir();
    uint8_t chars[25][80], attrs[25][80];
    std::mt19937 rng(7);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            chars[r][c] = static_cast<uint8_t>(rng());
            attrs[r][c] = static_cast<uint8_t>(rng() & 0x7F);
        }
    const std::string initial = WriteInitialScreen(dir, chars, attrs, 10, 12);
    const std::string bytesPath = dir + "/bytes";
    const SimResult r = RunSim({{"--screen", "0", "--initial", initial, "--terminal-bytes", bytesPath}, dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadWholeFile(bytesPath);
    ASSERT_EQ(bytes.rfind("\x1b[?1049h", 0), 0u) << "starts by taking the alternate screen";
    const size_t leave = bytes.rfind("\x1b[?2026l\x1b[0m");
    ASSERT_NE(leave, std::string::npos);

    VtermScreen t(80, 25);
    t.Feed(bytes.data(), leave);
    pc::PowerOn();
    for (int r2 = 1; r2 <= 25; ++r2)
        for (int c = 1; c <= 80; ++c) pc::CellToChange(c, r2) = {r.screen.Char(c, r2), r.screen.Attr(c, r2)};
    for (int i = 0; i < 256; ++i) pc::MachineToChange().dac[i] = {r.screen.dac[i][0], r.screen.dac[i][1], r.screen.dac[i][2]};
    pc::MachineToChange().cursorColumn = r.screen.cursorColumn;
    pc::MachineToChange().cursorRow = r.screen.cursorRow;
    pc::MachineToChange().cursorStart = static_cast<uint8_t>(r.screen.cursorStart);
    pc::MachineToChange().cursorEnd = static_cast<uint8_t>(r.screen.cursorEnd);
    EXPECT_EQ(Differences(t, r.screen.virtualMs, 80, 25, ColourDepth::Direct), "");
    t.Feed(bytes.data() + leave, bytes.size() - leave);
    EXPECT_FALSE(t.altScreen);
    EXPECT_TRUE(t.cursorVisible);
}

}  // namespace
