// The colour-coded text writer, and the title menu driven as a person would.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/app_support.h"
#include "tests/sim_process.h"

using namespace app_test;

namespace {

struct ColourCase {
    const char* name;
    TextSpan text;
    std::string shown;         // the characters written from column 1 on
    std::vector<int> colours;  // the foreground of each
    int foregroundAfter;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

const uint8_t kPipeThenSeven[] = {'a', '|', '7'};  // given with length 2: the 7 is past the end

class WriteColourCodedTest : public testing::TestWithParam<ColourCase> {};

TEST_P(WriteColourCodedTest, WritesTheTextInItsColours) {
    const ColourCase& c = GetParam();
    StartFreshMachine("");
    MoveCursor(1, 1);
    SetTextAttribute(0x13);  // foreground 3 on blue: the codes change only the foreground
    WriteColourCoded(c.text);

    EXPECT_EQ(CursorColumn() - 1, static_cast<int>(c.shown.size()));
    for (size_t i = 0; i < c.shown.size(); ++i) {
        const pc::Cell& cell = pc::CellAt(static_cast<int>(i) + 1, 1);
        EXPECT_EQ(cell.character, static_cast<uint8_t>(c.shown[i])) << "column " << i + 1;
        EXPECT_EQ(cell.attribute, 0x10 | c.colours[i]) << "column " << i + 1;
    }
    EXPECT_EQ(TextAttribute(), 0x10 | c.foregroundAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteColourCodedTest,
    testing::Values(
        ColourCase{"Empty", "", "", {}, 3}, ColourCase{"PipeAfterPipe", "||", "", {}, 3},
        ColourCase{"LowerCaseF", "|f", "", {}, 3}, ColourCase{"CodeBetweenLetters", "a|8b", "ab", {3, 8}, 8},
        ColourCase{"CodeAtTheEnd", "a|F", "a", {3}, 15},
        ColourCase{"PipeAtTheEnd", TextSpan(kPipeThenSeven, 2), "a", {3}, 3},
        ColourCase{
            "JoinItem", JoinItemText, "[join\xFAtovaskel]", {15, 8, 8, 7, 15, 15, 8, 8, 8, 7, 7, 7, 15, 15, 15}, 15},
        ColourCase{"BackItem",
                   BackItemText,
                   " [back\xFA"
                   "2\xFA"
                   "dos!] ",
                   {3, 15, 8, 8, 8, 7, 15, 15, 15, 15, 15, 15, 15, 15, 15},
                   15}),
    [](const testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.name); });

// Whole runs. A run whose keys run out in the form ends idle (124) with the
// cursor shown on the first field; one that went back to the system ends with
// 0 and leaves no record.
enum class Outcome { Form, Back };

struct MenuCase {
    const char* name;
    const char* keys;
    Outcome outcome;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TitleMenuRun : public testing::TestWithParam<MenuCase> {};

TEST_P(TitleMenuRun, EnterActsOnTheSelection) {
    const MenuCase& c = GetParam();
    const SimRun run = ProgramRun(c.keys);
    const SimResult r = RunSim(run);
    if (c.outcome == Outcome::Form) {
        EXPECT_EQ(r.status, 124) << r.err;
        EXPECT_EQ(r.screen.cursorColumn, 32);
        EXPECT_EQ(r.screen.cursorRow, 5);
        EXPECT_EQ(r.screen.cursorStart & pc::kCursorOffBit, 0) << "the cursor is on in the form";
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.screen.cursorStart & pc::kCursorOffBit, 0) << "the user's cursor shape is back";
    }
    EXPECT_EQ(ReadWholeFile(run.workDir + "/.app"), "") << "no record on either way";
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleMenuRun,
                         testing::Values(MenuCase{"EnterAtOnce", "<enter>", Outcome::Form},
                                         MenuCase{"DownEnter", "<down><enter>", Outcome::Back},
                                         MenuCase{"UpEnter", "<up><enter>", Outcome::Back},
                                         MenuCase{"UpUpEnter", "<up><up><enter>", Outcome::Form},
                                         MenuCase{"UpDownEnter", "<up><down><enter>", Outcome::Form},
                                         MenuCase{"OtherKeysThenEnter", "<esc>q<left><f1><tab><enter>", Outcome::Form},
                                         MenuCase{"OtherKeysThenDownEnter", "<esc>q<right><down><enter>",
                                                  Outcome::Back}),
                         [](const testing::TestParamInfo<MenuCase>& p) { return std::string(p.param.name); });

// What the items look like while the menu waits: the selected one on its
// background, and the back item as the title screen drew it until the
// selection first changes. Keys that do nothing leave the items as they were.
TEST(TitleMenu, ItemsShowTheSelection) {
    auto itemsAfter = [](const char* keys) {
        const SimResult r = RunSim(ProgramRun(keys));
        EXPECT_EQ(r.status, 124) << r.err;
        std::vector<std::pair<int, int>> cells;  // rows 13 and 15, columns 31 to 45
        for (int row : {13, 15})
            for (int column = 31; column <= 45; ++column)
                cells.emplace_back(r.screen.Char(column, row), r.screen.Attr(column, row));
        return cells;
    };
    auto background = [](const std::vector<std::pair<int, int>>& cells, int item) {
        std::set<int> seen;
        for (int i = item * 15; i < item * 15 + 15; ++i) seen.insert((cells[static_cast<size_t>(i)].second >> 4) & 7);
        return seen;
    };
    auto text = [](const std::vector<std::pair<int, int>>& cells, int item) {
        std::string s;
        for (int i = item * 15; i < item * 15 + 15; ++i) s += static_cast<char>(cells[static_cast<size_t>(i)].first);
        return s;
    };

    const auto atStart = itemsAfter("");
    EXPECT_EQ(text(atStart, 0), "[join\xFAtovaskel]");
    EXPECT_EQ(background(atStart, 0), std::set<int>{1});

    EXPECT_EQ(itemsAfter("<esc>xyz<left><f5>"), atStart);

    const auto down = itemsAfter("<down>");
    EXPECT_EQ(text(down, 0), "[join\xFAtovaskel]");
    EXPECT_EQ(background(down, 0), std::set<int>{0});
    EXPECT_EQ(text(down, 1),
              " [back\xFA"
              "2\xFA"
              "dos!] ");
    EXPECT_EQ(background(down, 1), std::set<int>{4});
    EXPECT_EQ(down[15].second & 0x0F, 15) << "the back item's blank takes the join item's white";

    const auto downUp = itemsAfter("<down><up>");
    EXPECT_EQ(background(downUp, 0), std::set<int>{1});
    EXPECT_EQ(background(downUp, 1), std::set<int>{0});
}

}  // namespace
