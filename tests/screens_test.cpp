// The stored screens: their lines keep to the interpreter's small vocabulary,
// and drawn on the simulated console they put everything where the menu and
// the form write over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "app/form.h"
#include "app/menu.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "screens/screens.h"
#include "sim/host_sim.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

// What the tests expect of one stored screen. finalRow is where the cursor ends: the form makes 24
// line feeds from row 1 and goes up once, 1 + 24 - 1 = 24, while in a stream ESC[u takes the line
// feeds back, so the count of lines does not give the row.
struct StoredScreen {
    int number;
    const ScreenLine* lines;
    int count;
    bool stream;  // one stream joined by ESC[s / ESC[u (screens 1, 3 and 4)
    int finalRow;
};

const StoredScreen kScreens[] = {
    {1, TitleScreen, kTitleScreenLines, true, 16},
    {2, FormScreen, kFormScreenLines, false, 24},
    {3, ClosingScreen, kClosingScreenLines, true, 18},
    {4, ReceivedScreen, kReceivedScreenLines, true, 18},
};

std::string Bytes(const ScreenLine& line) { return std::string(reinterpret_cast<const char*>(line.chars), line.length); }

// ---------------------------------------------------------------------------
// The vocabulary

// One escape sequence of a stored line.
struct Sequence {
    std::string params;  // between "[" and the final character
    char final;
    // The parameters as numbers: {0, 34, 44} for "0;34;44", {7} for "?7", empty when there are
    // none.
    std::vector<int> values;
};

// Reads a stored line into its sequences, or says what is wrong with it.
// Only what the interpreter is given may appear: ESC [ ? 7 h, ESC [ 2 J,
// ESC [ r ; 1 H (r 2..17), ESC [ n C (n 1..52), ESC [ A, ESC [ s, ESC [ u and
// ESC [ ... m with one to three codes from 0 1 30 31 32 33 34 37 40 44 47.
bool ParseLine(const std::string& line, std::vector<Sequence>& out, std::string& why) {
    static const std::set<int> kCodes = {0, 1, 30, 31, 32, 33, 34, 37, 40, 44, 47};
    // The comma expression stores the reason and returns false, here and below. The first fault
    // ends the reading, and out then holds the sequences before it.
    if (line.size() > 100) return why = "longer than 100 characters", false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Through unsigned char, as the art's bytes from 0x80 up could be negative as plain char
        // and would then look like control characters.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c != 0x1B) {
            if (c < 0x20 || c == 0x7F) return why = "control character " + std::to_string(c), false;
            continue;
        }
        if (i + 1 >= line.size() || line[i + 1] != '[') return why = "ESC without [", false;
        // Runs over the parameter characters and stops on the first other one, which is taken as
        // the final character.
        size_t end = i + 2;
        while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == ';' ||
                                     line[end] == '?'))
            ++end;
        if (end >= line.size()) return why = "a sequence runs past the end of the line", false;
        // Counts ESC and the final character too: ESC[0;34;44m is 2 + 7 + 1 = 10 and just passes,
        // ESC[0;1;31;44m is 12 and does not.
        if (end - i + 1 > 10) return why = "a sequence longer than ten characters", false;
        Sequence s{line.substr(i + 2, end - i - 2), line[end], {}};
        // Only the exact "?7" loses its question mark here; in other parameters it stays and is
        // refused below. With no parameters the loop does not run and values stays empty.
        std::stringstream ps(s.params == "?7" ? "7" : s.params);
        for (std::string p; std::getline(ps, p, ';');) {
            if (p.empty() || p.size() > 2 || p.find('?') != std::string::npos)
                return why = "parameter \"" + p + "\"", false;
            s.values.push_back(std::atoi(p.c_str()));
        }
        const auto& v = s.values;
        bool ok = false;
        switch (s.final) {
            case 'h': ok = s.params == "?7"; break;
            case 'J': ok = s.params == "2"; break;
            case 'H': ok = v.size() == 2 && v[0] >= 2 && v[0] <= 17 && v[1] == 1; break;
            case 'C': ok = v.size() == 1 && v[0] >= 1 && v[0] <= 52; break;
            case 'A':
            case 's':
            case 'u': ok = s.params.empty(); break;
            case 'm':
                // A bare ESC[m is refused; a reset has to be written as ESC[0m.
                ok = !v.empty() && v.size() <= 3;
                for (int code : v) ok = ok && kCodes.count(code);
                break;
            default: break;
        }
        if (!ok) return why = "sequence ESC [" + s.params + s.final + " is outside the vocabulary", false;
        out.push_back(s);
        // Leaves i on the final character, and the loop's ++i steps past it.
        i = end;
    }
    return true;
}

TEST(StoredLines, TheCheckerRefusesWhatIsOutsideTheVocabulary) {
    // Near misses of the rules: row 18 and 53 columns are one past their limits, 0 columns and row
    // 1 one short, 35 is a colour outside the set, and the sequence with four codes is too long.
    const char* const bad[] = {
        "\x1B[35m",          "\x1B[0;1;31;44m", "\x1B[3;5H",   "\x1B[18;1H", "\x1B[53C", "\x1B[0C", "\x1B[B",
        "\x1B[2K",           "\x1B[100C",        "ab\x1B",      "ab\x1B[1",   "a\rb",     "a\x07",   "\x1B[1;1H",
        "\x1B[001m",         "\x1B[?7l",         "\x1B[5A",     "\x1B(B",
    };
    for (const char* line : bad) {
        std::vector<Sequence> seqs;
        std::string why;
        // Where a sample begins with ESC, line + 1 keeps it out of the message, so a terminal does
        // not act on it.
        EXPECT_FALSE(ParseLine(line, seqs, why)) << "accepted: " << line + 1;
    }
    std::vector<Sequence> seqs;
    std::string why;
    EXPECT_FALSE(ParseLine(std::string(101, 'x'), seqs, why));
    EXPECT_TRUE(ParseLine(std::string(100, 'x'), seqs, why)) << why;
    // Takes row 17, 52 columns and a sequence of ten characters, the largest that pass.
    EXPECT_TRUE(ParseLine("\x1B[?7h\x1B[40m\x1B[2J\x1B[17;1H\x1B[52C\x1B[0;34;44m\xDB\x1B[A\x1B[s\x1B[u", seqs, why))
        << why;
}

TEST(StoredLines, EveryLineKeepsToTheVocabularyAndTheJoins) {
    for (const StoredScreen& screen : kScreens) {
        SCOPED_TRACE("screen " + std::to_string(screen.number));
        int upMoves = 0;
        for (int n = 1; n <= screen.count; ++n) {
            SCOPED_TRACE("stored line " + std::to_string(n));
            const std::string line = Bytes(screen.lines[n - 1]);
            std::vector<Sequence> seqs;
            std::string why;
            ASSERT_TRUE(ParseLine(line, seqs, why)) << why;
            auto starts = [&](const std::string& s) { return line.compare(0, s.size(), s) == 0; };
            auto ends = [&](const std::string& s) {
                // The size comes first: for a shorter line the subtraction would wrap round and
                // compare would throw.
                return line.size() >= s.size() && line.compare(line.size() - s.size(), s.size(), s) == 0;
            };
            for (const Sequence& s : seqs) {
                if (s.final == 'h') { EXPECT_TRUE(screen.stream && n == 1) << "ESC[?7h only opens screens 1 and 3"; }
                if (s.final == 'J') { EXPECT_EQ(n, 1) << "only the first line clears"; }
                if (s.final == 'H' || s.final == 's' || s.final == 'u') { EXPECT_TRUE(screen.stream); }
                if (s.final == 'A') ++upMoves;
            }
            if (n == screen.count) { EXPECT_TRUE(ends("\x1B[0m")) << "a screen ends with ESC[0m"; }
            if (screen.stream) {
                if (n == 1) { EXPECT_TRUE(starts("\x1B[?7h\x1B[40m\x1B[2J")) << "black is set before the clear"; }
                // The joins of a stream: a line saves the cursor at its end and the next one
                // restores it, which undoes the carriage return and line feed that drawing puts
                // between them. The first line has nothing to restore and the last nothing to save
                // for.
                if (n > 1) { EXPECT_TRUE(starts("\x1B[u")); }
                if (n < screen.count) { EXPECT_TRUE(ends("\x1B[s")); }
            } else {
                if (n == 1) { EXPECT_TRUE(starts("\x1B[2J\x1B[0m")) << "the form clears, then sets light grey"; }
                if (n == 4) { EXPECT_EQ(line, "") << "row 4 stays blank"; }
                // From column 1 of row 22, ESC[A goes up to row 21 and ESC[52C to column 1 + 52 =
                // 53, so the rest of row 21 is written from there.
                if (n == 22) { EXPECT_TRUE(starts("\x1B[A\x1B[52C")) << "line 22 goes on with row 21"; }
            }
        }
        EXPECT_EQ(upMoves, screen.stream ? 0 : 1);
    }
}

// ---------------------------------------------------------------------------
// Drawing

// A machine and interpreter as at program start.
void FreshConsole() { StartFreshMachine(); }

// A copy of what a drawing leaves: the cells, the cursor and the text attribute. Later drawing
// does not touch it, so it can be held against another state of the machine.
struct Picture {
    pc::Cell cells[pc::kRows][pc::kColumns];
    int column, row;
    uint8_t attribute;
    bool operator==(const Picture& o) const {
        for (int r = 0; r < pc::kRows; ++r)
            for (int c = 0; c < pc::kColumns; ++c)
                if (cells[r][c].character != o.cells[r][c].character || cells[r][c].attribute != o.cells[r][c].attribute)
                    return false;
        return column == o.column && row == o.row && attribute == o.attribute;
    }
};

Picture Take() {
    Picture p;
    for (int r = 0; r < pc::kRows; ++r)
        for (int c = 0; c < pc::kColumns; ++c) p.cells[r][c] = pc::TheMachine.cells[r][c];
    p.column = CursorColumn();
    p.row = CursorRow();
    p.attribute = TextAttribute();
    return p;
}

// Ch, At and the helpers after them count columns and rows from 1, as the cursor does.
uint8_t Ch(int column, int row) { return pc::CellAt(column, row).character; }
uint8_t At(int column, int row) { return pc::CellAt(column, row).attribute; }
// The foreground of a space does not show, so only the background bits 0x70 count: a space in 0x08
// is blank, one in 0x10 is not.
bool Blank(int column, int row) { return Ch(column, row) == ' ' && (At(column, row) & 0x70) == 0; }
bool RowBlank(int row) {
    for (int c = 1; c <= pc::kColumns; ++c)
        if (!Blank(c, row)) return false;
    return true;
}

std::string Where(int column, int row) { return "(" + std::to_string(column) + ", " + std::to_string(row) + ")"; }

// Feeds a screen's lines as AnsiWriteLine does, checking before every
// character that is written that it does not land in column 80 (where the
// cursor would wrap) and before every line feed that it is above row 25.
void DrawWatchingForScrolls(const StoredScreen& screen) {
    // Stops at the first failed check; the ASSERT macros leave this function but not the test that
    // called it. A scroll would lift the rows already drawn, while the menu and the form write at
    // fixed positions.
    for (int n = 0; n < screen.count; ++n) {
        const ScreenLine& line = screen.lines[n];
        for (int i = 0; i < line.length; ++i) {
            const uint8_t c = line.chars[i];
            // The state is read before the byte goes in, as the byte may change it. Bytes of an
            // escape sequence are not text for the screen, so they are left out of the check.
            if (ansi::Inspect().parserState == ansi::ParserState::PlainText && c != 0x1B) {
                ASSERT_LT(CursorColumn(), pc::kColumns) << "stored line " << n + 1 << " writes into column 80";
            }
            AnsiPutChar(c);
        }
        AnsiPutChar('\r');
        ASSERT_LT(CursorRow(), pc::kRows) << "the line feed after stored line " << n + 1 << " scrolls";
        AnsiPutChar('\n');
    }
}

class DrawnScreen : public ::testing::TestWithParam<StoredScreen> {};

TEST_P(DrawnScreen, NeverScrollsAndEndsInColumnOneInLightGrey) {
    const StoredScreen& screen = GetParam();
    FreshConsole();
    // First fed byte by byte under the checks, then drawn by DrawScreen on a fresh console; equal
    // pictures let the checks speak for DrawScreen as well.
    DrawWatchingForScrolls(screen);
    const Picture watched = Take();

    FreshConsole();
    DrawScreen(screen.number);
    EXPECT_TRUE(Take() == watched) << "DrawScreen feeds the same lines";
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), screen.finalRow);
    EXPECT_EQ(TextAttribute(), 0x07);
    const ansi::State& s = ansi::Inspect();
    EXPECT_EQ(s.parserState, ansi::ParserState::PlainText);
    // The closing ESC[0m has to leave no attribute switched on for the text written next.
    EXPECT_FALSE(s.brightOn || s.blinkOn || s.reverseOn);
    for (int row = 1; row <= pc::kRows; ++row) EXPECT_TRUE(Blank(80, row)) << "column 80 of row " << row;
}

TEST_P(DrawnScreen, DrawingAgainGivesTheSamePicture) {
    const StoredScreen& screen = GetParam();
    FreshConsole();
    DrawScreen(screen.number);
    const Picture first = Take();
    // No fresh console in between: the second drawing starts from the final row, 16 for the title,
    // so the picture matches only if the opening clear also brings the cursor home.
    DrawScreen(screen.number);
    EXPECT_TRUE(Take() == first);
    // And after the other screens, as in a run.
    for (const StoredScreen& other : kScreens) DrawScreen(other.number);
    // Drawn right after screen 4, the last of the table, whose leftover state must not show.
    DrawScreen(screen.number);
    EXPECT_TRUE(Take() == first);
}

// One run of both DrawnScreen tests for each row of kScreens, with names ending in Screen1 to
// Screen4 in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Screens, DrawnScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<StoredScreen>& p) {
                             return "Screen" + std::to_string(p.param.number);
                         });

TEST(DrawScreen, OtherNumbersChangeNothing) {
    for (int n : {0, 5, -1, 32767, -32768}) {
        SCOPED_TRACE(n);
        FreshConsole();
        FillKnownScreen();
        MoveCursor(17, 21);
        SetTextAttribute(0x1E);
        const Picture before = Take();
        // A picture shows the end state only, and a change that was undone would pass it; the
        // counter is compared for that case.
        const uint64_t changes = pc::TheMachine.changes;
        DrawScreen(n);
        EXPECT_TRUE(Take() == before);
        EXPECT_EQ(pc::TheMachine.changes, changes);
    }
}

// ---------------------------------------------------------------------------
// Screen 1

bool IsBlockGraphic(uint8_t c) { return (c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF); }

// A logo cell's visible colours are among the allowed ones: a full block
// shows only its foreground, a blank only its background.
void ExpectLogoCell(int column, int row, const std::set<int>& foregrounds, bool squareToo) {
    const uint8_t c = Ch(column, row), a = At(column, row);
    // 0x19 splits into foreground 9 and background 1. Bit 7 is the blink bit, left out of bg and
    // refused at the end.
    const int fg = a & 15, bg = (a >> 4) & 7;
    if (c != ' ') {
        // squareToo lets in the small square 0xFE, which the closing screen's logo may hold and
        // the title's may not.
        EXPECT_TRUE(IsBlockGraphic(c) || (squareToo && c == 0xFE)) << Where(column, row) << " holds " << int(c);
        EXPECT_TRUE(foregrounds.count(fg)) << Where(column, row) << " foreground " << fg;
    }
    if (c != 0xDB) { EXPECT_TRUE(bg == 0 || bg == 1 || bg == 7) << Where(column, row) << " background " << bg; }
    EXPECT_FALSE(a & 0x80) << Where(column, row);
}

// What the title menu writes at (31, 13) and (31, 15) on black.
struct MenuCell {
    char ch;
    uint8_t attribute;
};
const char kJoinShown[] = "[join\xFAtovaskel]";
// One colour for each of the 15 characters. The background is black, so the number is also the
// whole attribute byte.
const uint8_t kJoinColours[15] = {15, 8, 8, 7, 15, 15, 8, 8, 8, 7, 7, 7, 15, 15, 15};
// Split because a hex escape takes in every hex digit after it: \xFA2 and \xFAd would each be read
// as one escape. In kJoinShown a t follows, which is no hex digit.
const char kBackShown[] = "[back\xFA" "2\xFA" "dos!]";  // columns 32 to 44; a blank on each side
const uint8_t kBackColours[13] = {15, 8, 8, 8, 7, 15, 15, 15, 15, 15, 15, 15, 15};

TEST(TitleScreen, MenuItemsAreWhatTheMenuWritesOnBlack) {
    FreshConsole();
    DrawScreen(1);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Ch(31 + i, 13), static_cast<uint8_t>(kJoinShown[i])) << Where(31 + i, 13);
        EXPECT_EQ(At(31 + i, 13), kJoinColours[i]) << Where(31 + i, 13);
    }
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(Ch(32 + i, 15), static_cast<uint8_t>(kBackShown[i])) << Where(32 + i, 15);
        EXPECT_EQ(At(32 + i, 15), kBackColours[i]) << Where(32 + i, 15);
    }
    EXPECT_TRUE(Blank(31, 15) && Blank(45, 15)) << "the back item's blanks";
}

TEST(TitleScreen, TheMenuCoversItsItemsExactly) {
    if (JoinItemText.length == 0) GTEST_SKIP() << "the title menu's texts are not built here";
    FreshConsole();
    DrawScreen(1);
    // Taken before the menu writes, because the writing goes over the same cells.
    const Picture drawn = Take();
    MoveCursor(31, 13);
    SetBackground(0);
    WriteColourCoded(JoinItemText);
    MoveCursor(31, 15);
    SetBackground(0);
    WriteColourCoded(BackItemText);
    for (int c = 31; c <= 45; ++c) {
        EXPECT_EQ(pc::CellAt(c, 13).character, drawn.cells[12][c - 1].character) << Where(c, 13);
        EXPECT_EQ(pc::CellAt(c, 13).attribute, drawn.cells[12][c - 1].attribute) << Where(c, 13);
    }
    // Columns 31 and 45 hold the item's blanks, whose foreground would not show, and are left out.
    for (int c = 32; c <= 44; ++c) {
        EXPECT_EQ(pc::CellAt(c, 15).character, drawn.cells[14][c - 1].character) << Where(c, 15);
        EXPECT_EQ(pc::CellAt(c, 15).attribute, drawn.cells[14][c - 1].attribute) << Where(c, 15);
    }
}

TEST(TitleScreen, TheLogoStaysInItsBoxAndEverythingElseIsBlank) {
    FreshConsole();
    DrawScreen(1);
    for (int row = 1; row <= pc::kRows; ++row)
        for (int col = 1; col <= pc::kColumns; ++col) {
            const bool logo = row >= 3 && row <= 11 && col >= 6 && col <= 74;
            const bool menu = (row == 13 && col >= 31 && col <= 45) || (row == 15 && col >= 32 && col <= 44);
            if (logo) ExpectLogoCell(col, row, {7, 1, 9, 6, 10}, false);
            else if (!menu) { EXPECT_TRUE(Blank(col, row)) << Where(col, row); }
        }
    // Blank cells pass the check above, so an empty box would too; this asks for something in each
    // row of the logo.
    for (int row = 3; row <= 11; ++row) {
        int filled = 0;
        for (int col = 6; col <= 74; ++col) filled += !Blank(col, row);
        EXPECT_GT(filled, 0) << "logo row " << row;
    }
}

// ---------------------------------------------------------------------------
// Screen 2

// A row of the form: its label, its input area and the closing bracket.
struct FormRow {
    int row;
    // The input area of row 5 runs from 28 + 4 = 32 to 52 + 4 = 56. Its ten-character label starts
    // at 32 - 10 = 22 and the closing bracket stands at 57.
    int x, limit;         // the form's field table: input from x + 4 to limit + 4
    const char* label;    // ends just before the input area
    uint8_t placeholder;  // 0xFA, or 0xFE for the two-character fields
    int lightFrom, lightTo;  // the light grey placeholders; the rest are dark grey
};

// In the order of FormFields, which a test below compares with it index by index. Row 13 is
// missing because it holds a question and no field.
const FormRow kFormRows[] = {
    {5, 28, 52, "[realname:", 0xFA, 32, 44},
    {6, 28, 50, "[handle:", 0xFA, 44, 54},
    {7, 28, 50, "[e-mail:", 0xFA, 32, 42},
    {8, 37, 38, "[age: [", 0xFE, 41, 41},
    {9, 28, 50, "[voice #:", 0xFA, 44, 54},
    {10, 27, 49, "[affilz:", 0xFA, 31, 41},
    {11, 30, 52, "[past affilz:", 0xFA, 46, 56},
    {12, 45, 46, "[yearz\xFAof\xFA" "drawing: [", 0xFE, 50, 50},
    {14, 20, 51, "[", 0xFA, 24, 39},
    {15, 20, 51, "[", 0xFA, 39, 55},
    {16, 20, 51, "[", 0xFA, 24, 39},
    {17, 20, 51, "[", 0xFA, 39, 55},
    {18, 20, 51, "[", 0xFA, 24, 39},
    {19, 20, 51, "[", 0xFA, 39, 55},
    {20, 20, 51, "[", 0xFA, 24, 39},
};

// Dark grey text at a place: blanks in it need only the black background.
void ExpectText(int column, int row, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = column + static_cast<int>(i);
        EXPECT_EQ(Ch(c, row), static_cast<uint8_t>(text[i])) << Where(c, row);
        if (text[i] == ' ') { EXPECT_TRUE(Blank(c, row)) << Where(c, row); }
        else { EXPECT_EQ(At(c, row), attribute) << Where(c, row); }
    }
}

bool IsGrey(uint8_t attribute) { return attribute == 0x07 || attribute == 0x08; }

TEST(FormScreen, FieldsStandWhereTheFormTypes) {
    FreshConsole();
    DrawScreen(2);
    for (const FormRow& f : kFormRows) {
        SCOPED_TRACE("row " + std::to_string(f.row));
        const int first = f.x + 4, last = f.limit + 4;
        const int labelLength = static_cast<int>(std::string(f.label).size());
        ExpectText(first - labelLength, f.row, f.label, 0x08);
        for (int c = first; c <= last; ++c) {
            EXPECT_EQ(Ch(c, f.row), f.placeholder) << Where(c, f.row);
            // Light from lightFrom to lightTo, dark on either side: in the age field column 41 is
            // light and 42 dark.
            const bool light = c >= f.lightFrom && c <= f.lightTo;
            EXPECT_EQ(At(c, f.row), light ? 0x07 : 0x08) << Where(c, f.row);
        }
        ExpectText(last + 1, f.row, "]", 0x08);
        // Ornaments just outside the brackets, and nothing but greys around.
        const int open = first - labelLength, close = last + 1;
        // The cells next to the brackets must hold an ornament, while the loop below lets blanks
        // pass as well and adds the check of colour.
        for (int c : {open - 1, close + 1}) {
            const uint8_t ch = Ch(c, f.row);
            EXPECT_TRUE(ch == 0xFE || ch == 0xFA || ch == 0xDF) << Where(c, f.row);
        }
        for (int c = 1; c <= pc::kColumns; ++c) {
            if (c >= open && c <= close) continue;
            const uint8_t ch = Ch(c, f.row);
            EXPECT_TRUE(Blank(c, f.row) || ((ch == 0xFE || ch == 0xFA || ch == 0xDF) && IsGrey(At(c, f.row))))
                << Where(c, f.row);
        }
    }
    ExpectText(27, 13, "[why\xFA" "do\xFAyou\xFAwant\xFAto\xFAjoin\xFA?]", 0x08);
}

TEST(FormScreen, TheFieldTableOfTheFormAgrees) {
    // slot 0 in the first field marks a table that is not filled in; comparing it would fail for
    // no fault of the screen.
    if (FormFields[0].slot == 0) GTEST_SKIP() << "the form's field table is not built here";
    for (int i = 0; i < kFormFieldCount; ++i) {
        EXPECT_EQ(FormFields[i].x, kFormRows[i].x) << "field " << i + 1;
        EXPECT_EQ(FormFields[i].row, kFormRows[i].row) << "field " << i + 1;
        EXPECT_EQ(FormFields[i].limit, kFormRows[i].limit) << "field " << i + 1;
    }
}

TEST(FormScreen, CaptionRuleFrameAndHint) {
    FreshConsole();
    DrawScreen(2);
    // Row 2: a bracketed caption of 19 characters naming the group.
    EXPECT_EQ(Ch(31, 2), '[');
    EXPECT_EQ(Ch(49, 2), ']');
    EXPECT_EQ(At(31, 2), 0x08);
    EXPECT_EQ(At(49, 2), 0x08);
    std::string caption;
    // The brackets at 31 and 49 leave 49 - 31 - 1 = 17 characters between them, without a space,
    // in reds, greys or white.
    for (int c = 32; c <= 48; ++c) {
        caption += static_cast<char>(Ch(c, 2));
        const std::set<int> allowed = {0x04, 0x0C, 0x07, 0x0F, 0x08};
        EXPECT_TRUE(Ch(c, 2) != ' ' && allowed.count(At(c, 2))) << Where(c, 2);
    }
    EXPECT_NE(caption.find("tovaskel"), std::string::npos) << caption;
    // Row 3: the rule.
    ExpectText(30, 3, "\xFA\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFA", 0x08);
    // Rows 21 and 22: the ornament that closes the frame.
    for (int row = 21; row <= 22; ++row)
        for (int c = 1; c <= pc::kColumns; ++c) {
            const uint8_t ch = Ch(c, row);
            const bool ornament = (ch == 0xDC || ch == 0xDF || ch == 0xFA || ch == 0xFE) && IsGrey(At(c, row));
            // 22 to 57 is the same span as row 5 has from its opening to its closing bracket.
            if (c >= 22 && c <= 57) { EXPECT_TRUE(Blank(c, row) || ornament) << Where(c, row); }
            else { EXPECT_TRUE(Blank(c, row)) << Where(c, row); }
        }
    EXPECT_FALSE(Blank(52, 21)) << "stored line 21 stops after column 52";
    // Row 23: the Esc hint.
    ExpectText(32, 23, "<e", 0x08);
    ExpectText(34, 23, "s", 0x07);
    ExpectText(35, 23, "c", 0x0F);
    // Twelve characters from column 36 end at 47, so the hint fills columns 32 to 47 and the rest
    // of the row is blank.
    ExpectText(36, 23, "> when done!", 0x08);
    for (int c = 1; c <= pc::kColumns; ++c)
        if (c < 32 || c > 47) { EXPECT_TRUE(Blank(c, 23)) << Where(c, 23); }
    for (int row : {1, 4, 24, 25}) EXPECT_TRUE(RowBlank(row)) << "row " << row;
}

// ---------------------------------------------------------------------------
// Screen 3

TEST(ClosingScreen, LogoOnTopAndNineLinesOfText) {
    FreshConsole();
    DrawScreen(3);
    EXPECT_FALSE(RowBlank(1)) << "the top of the logo is on row 1";
    int white = 0, grey = 0;
    std::string text;
    for (int row = 1; row <= pc::kRows; ++row) {
        for (int col = 1; col <= pc::kColumns; ++col) {
            if (row <= 6 && col >= 7 && col <= 74) {
                ExpectLogoCell(col, row, {7, 1, 9}, true);
            } else if (row >= 9 && row <= 17) {
                // Added before blanks are skipped, so the text keeps its spaces; the newline after
                // a row keeps a search from matching across two rows.
                text += static_cast<char>(Ch(col, row));
                if (Blank(col, row)) continue;
                EXPECT_TRUE(At(col, row) == 0x0F || At(col, row) == 0x07) << Where(col, row);
                (At(col, row) == 0x0F ? white : grey)++;
            } else {
                EXPECT_TRUE(Blank(col, row)) << Where(col, row);
            }
        }
        if (row >= 9 && row <= 17) {
            EXPECT_FALSE(RowBlank(row)) << "text row " << row;
            text += '\n';
        }
    }
    // More than two white cells for each grey one; a count of 200 white and 100 grey would fail.
    EXPECT_GT(white, 2 * grey) << "mostly white";
    EXPECT_GT(grey, 0);
    EXPECT_NE(text.find("IRC"), std::string::npos) << text;
    EXPECT_NE(text.find("#"), std::string::npos) << "an IRC channel:\n" << text;
    EXPECT_NE(text.find("555-"), std::string::npos) << "a 555 number for the board:\n" << text;
}

// ---------------------------------------------------------------------------
// Screen 4

// The closing screen of a records folder: the closing screen's logo and frame
// cell for cell, its text in the same place and colours, and words that ask
// for nothing to be sent.
TEST(ReceivedScreen, TheClosingScreensArtWithWordsThatAskForNothing) {
    FreshConsole();
    DrawScreen(3);
    const Picture closing = Take();
    FreshConsole();
    DrawScreen(4);
    std::string text;
    int white = 0, grey = 0;
    for (int row = 1; row <= pc::kRows; ++row) {
        for (int col = 1; col <= pc::kColumns; ++col) {
            const pc::Cell c = pc::CellAt(col, row);
            if (row >= 9 && row <= 17) {
                text += static_cast<char>(c.character);
                if (Blank(col, row)) continue;
                EXPECT_TRUE(c.attribute == 0x0F || c.attribute == 0x07) << Where(col, row);
                (c.attribute == 0x0F ? white : grey)++;
            } else {
                // Outside the text rows the whole cell must match, with no allowance for a blank's
                // unseen colours.
                const pc::Cell want = closing.cells[row - 1][col - 1];
                EXPECT_TRUE(c.character == want.character && c.attribute == want.attribute) << Where(col, row);
            }
        }
        if (row >= 9 && row <= 17) {
            EXPECT_FALSE(RowBlank(row)) << "text row " << row;
            text += '\n';
        }
    }
    EXPECT_GT(white, 2 * grey) << "mostly white";
    EXPECT_GT(grey, 0);
    EXPECT_NE(text.find("reached"), std::string::npos) << text;
    // The closing screen has to show a 555- number; here it and the other words must not occur.
    // The search heeds case, and stays within a row.
    for (const char* asked : {".app", "BBS", "555-", "Zip"})
        EXPECT_EQ(text.find(asked), std::string::npos) << asked << " in\n" << text;
}

// ---------------------------------------------------------------------------
// Golden pictures: a change of the art shows in review as a change of these.

// Each row as its glyphs, then each cell's foreground and background as a
// hex digit; "." for a blank in light grey on black.
std::string Dump(int number) {
    std::string out = "# Screen " + std::to_string(number) +
                      " drawn on a fresh console: glyphs, then foreground and background digits\n"
                      "# (\".\" a blank in light grey on black). Rewritten by the screens test with\n"
                      "# TOVASKEL_UPDATE_GOLDEN=1 after a change of screens/art.\n";
    char hex[] = "0123456789ABCDEF";
    for (int row = 1; row <= pc::kRows; ++row) {
        std::string glyphs, fg, bg;
        for (int col = 1; col <= pc::kColumns; ++col) {
            const pc::Cell c = pc::CellAt(col, row);
            const Utf8Glyph& g = Cp437Utf8(c.character);
            // A glyph may take several bytes in UTF-8, so its length is passed along and a row of
            // 80 cells can be longer than 80 bytes.
            glyphs.append(g.bytes, g.length);
            const bool plain = c.character == ' ' && c.attribute == 0x07;
            // 0x1E gives E in the first row of digits and 1 in the second. The shift keeps bit 7,
            // so a blinking cell would show 8 or more as its background.
            fg += plain ? '.' : hex[c.attribute & 15];
            bg += plain ? '.' : hex[c.attribute >> 4];
        }
        char num[8];
        std::snprintf(num, sizeof num, "%02d", row);
        out += std::string(num) + " |" + glyphs + "|\n   |" + fg + "|\n   |" + bg + "|\n";
    }
    out += "cursor " + std::to_string(CursorColumn()) + "," + std::to_string(CursorRow()) + "\n";
    return out;
}

TEST(GoldenPictures, EachScreenLooksAsReviewed) {
    // The variable need only be set, whatever its value. Then the four files are rewritten and
    // nothing is compared.
    const bool update = std::getenv("TOVASKEL_UPDATE_GOLDEN") != nullptr;
    for (int n = 1; n <= 4; ++n) {
        FreshConsole();
        DrawScreen(n);
        const std::string dump = Dump(n);
        const std::string path = std::string(TOVASKEL_SOURCE_DIR) + "/tests/golden/screen" + std::to_string(n) + ".txt";
        if (update) {
            std::ofstream(path, std::ios::binary) << dump;
            continue;
        }
        const std::string golden = ReadWholeFile(path);
        if (golden != dump) {
            const std::string actual = testing::TempDir() + "screen" + std::to_string(n) + ".txt";
            // Writes the new dump to the temporary directory, so that the golden file stays as it
            // is and the two can be compared. ADD_FAILURE does not stop the loop, and later
            // screens are checked too.
            std::ofstream(actual, std::ios::binary) << dump;
            ADD_FAILURE() << "screen " << n << " differs from " << path << "; it is now as in " << actual
                          << " (TOVASKEL_UPDATE_GOLDEN=1 takes it over)";
        }
    }
}

// ---------------------------------------------------------------------------
// Through the driver, as tools outside the code base see it

TEST(ScreenDriver, DrawsTheScreensAndNothingForOtherNumbers) {
    for (const StoredScreen& screen : kScreens) {
        SCOPED_TRACE("screen " + std::to_string(screen.number));
        const SimResult r = RunSim({{"--screen", std::to_string(screen.number)}});
        ASSERT_EQ(r.status, 0) << r.err;
        // The same screen drawn inside this process gives the expected cells for the one the
        // driver returned.
        FreshConsole();
        DrawScreen(screen.number);
        for (int row = 1; row <= pc::kRows; ++row)
            for (int col = 1; col <= pc::kColumns; ++col) {
                ASSERT_EQ(r.screen.Char(col, row), Ch(col, row)) << Where(col, row);
                ASSERT_EQ(r.screen.Attr(col, row), At(col, row)) << Where(col, row);
            }
        EXPECT_EQ(r.screen.cursorColumn, 1);
        EXPECT_EQ(r.screen.cursorRow, screen.finalRow);
        EXPECT_EQ(r.screen.textAttribute, 0x07);
    }
    for (const char* n : {"0", "5", "-1"}) {
        SCOPED_TRACE(n);
        // The run still ends with status 0 and returns the screen as at the start: spaces in light
        // grey, cursor at (1, 1).
        const SimResult r = RunSim({{"--screen", n}});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int row = 1; row <= pc::kRows; ++row)
            for (int col = 1; col <= pc::kColumns; ++col) {
                ASSERT_EQ(r.screen.Char(col, row), ' ') << Where(col, row);
                ASSERT_EQ(r.screen.Attr(col, row), 0x07) << Where(col, row);
            }
        EXPECT_EQ(r.screen.cursorColumn, 1);
        EXPECT_EQ(r.screen.cursorRow, 1);
    }
}

}  // namespace
