// The form's field editor over placeholder cells, and whole runs that fill
// the form in.
#include "app/form.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "sim/host_sim.h"
#include "tests/app_support.h"
#include "tests/sim_process.h"
#include "tests/worked_example.h"

using namespace app_test;

namespace {

const FormField& Field(int slot) { return FormFields[slot - 1]; }

// The placeholders of the form screen: each input area in light and dark
// grey by turns, small squares for the two-character fields, and a closing
// bracket in white just after the area.
void DrawPlaceholders() {
    for (const FormField& f : FormFields) {
        const bool twoCharacters = f.slot == 4 || f.slot == 8;
        for (int column = f.x + 4; column <= f.limit + 4; ++column)
            pc::CellToChange(column, f.row) = {static_cast<uint8_t>(twoCharacters ? 0xFE : 0xFA),
                                         static_cast<uint8_t>(column % 2 ? 0x07 : 0x08)};
        pc::CellToChange(f.limit + 5, f.row) = {']', 0x0F};
    }
}

uint8_t PlaceholderAttribute(int column) { return column % 2 ? 0x07 : 0x08; }

struct EditCase {
    const char* name;
    int slot;
    const char* keys;    // without <enter> the keys run out inside the field
    std::string answer;  // the answer afterwards
    int cursorColumn;    // where the cursor stands afterwards
    std::string shown;   // the field's cells from its first input column on
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditFieldTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTest, TypesOverThePlaceholders) {
    const EditCase& c = GetParam();
    StartFreshMachine(c.keys);
    DrawPlaceholders();
    const FormField& f = Field(c.slot);
    Text answer;

    bool endedByEnter = false;
    try {
        EXPECT_FALSE(EditField(answer, f.x, f.row, f.limit));
        endedByEnter = true;
    } catch (const SimEnded& end) {
        EXPECT_EQ(end.code, kSimIdleExit);
    }
    EXPECT_EQ(endedByEnter, std::string(c.keys).find("<enter>") != std::string::npos);

    EXPECT_EQ(std::string(answer.chars, answer.chars + answer.length), c.answer);
    EXPECT_EQ(pc::TheMachine.cursorColumn, c.cursorColumn);
    EXPECT_EQ(pc::TheMachine.cursorRow, f.row);
    // Every cell of the area keeps the attribute of its placeholder: typed
    // characters and erase marks take the colour of the cell they cover.
    for (size_t i = 0; i < c.shown.size(); ++i) {
        const int column = f.x + 4 + static_cast<int>(i);
        const pc::Cell& cell = pc::CellAt(column, f.row);
        EXPECT_EQ(cell.character, static_cast<uint8_t>(c.shown[i])) << "column " << column;
        EXPECT_EQ(cell.attribute, column == f.limit + 5 ? 0x0F : PlaceholderAttribute(column)) << "column " << column;
    }
}

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldTest,
                         testing::Values(
                             // 25 characters fit; the 26th is neither shown nor stored.
                             EditCase{"RealnameTakes25", 1, "abcdefghijklmnopqrstuvwxyz<enter>",
                                      kAlphabet.substr(0, 25), 57, kAlphabet.substr(0, 25) + "]"},
                             EditCase{"AgeTakesTwo", 4, "123<enter>", "12", 43, "12]"},
                             EditCase{"YearsTakeTwo", 8, "4567<enter>", "45", 51, "45]"},
                             // Backspace blanks the last character with a small bullet in its own
                             // colour and leaves the cursor on it.
                             EditCase{"BackspaceOnce", 2, "ab<bs>", "a", 33, "a\xF9\xFA"},
                             EditCase{"BackspaceTwice", 2, "ab<bs><bs>", "", 32, "\xF9\xF9\xFA"},
                             EditCase{"BackspaceOnEmpty", 2, "<bs>", "", 32, "\xFA\xFA\xFA"},
                             EditCase{"EnterOnEmpty", 3, "<enter>", "", 32, "\xFA\xFA"},
                             // Control codes are stored and written as the console writes them.
                             EditCase{"ControlCodesStored", 6, "<code:1><tab>x<enter>", "\x01\x09x", 34,
                                      "\x01\x09x\xFA"},
                             // An arrow key is neither stored nor shown.
                             EditCase{"ArrowIgnored", 9, "a<left>b<f1><enter>", "ab", 26, "ab\xFA"}),
                         [](const testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

// Whole runs: the form is filled in and saved as a person would.
std::string Worked(const char* voice) {
    return std::string("<enter>Jo Sample<enter>josample<enter>none<enter>19<enter>") + voice +
           "<enter>none<enter>a local club<enter>4<enter>I like to draw ANSI art<enter>"
           "and want to learn more.<enter><enter><enter><enter><enter><enter>";
}

TEST(FormRun, WorkedExampleGivesTheRecord) {
    const SimRun run = ProgramRun(Worked("555-0142"));
    const SimResult r = RunSim(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = ReadWholeFile(run.workDir + "/josample.app");
    EXPECT_EQ(record.size(), 320u);
    EXPECT_EQ(record, kWorkedRecord);
}

struct EscCase {
    const char* name;
    const char* keys;
    const char* file;
    std::array<std::string, 15> answers;
};
void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class FormEscRun : public testing::TestWithParam<EscCase> {};

// Esc saves at once: the fields ended so far, the one in which Esc came as
// typed, and every later one empty.
TEST_P(FormEscRun, SavesTheAnswersSoFar) {
    const EscCase& c = GetParam();
    const SimRun run = ProgramRun(c.keys);
    const SimResult r = RunSim(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = ReadWholeFile(run.workDir + "/" + c.file);
    EXPECT_EQ(record, ExpectedRecord(c.answers));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormEscRun,
                         testing::Values(EscCase{"InField3",
                                                 "<enter>Jo Sample<enter>josample<enter>jo@exa<esc>",
                                                 "josample.app",
                                                 {"Jo Sample", "josample", "jo@exa"}}),
                         [](const testing::TestParamInfo<EscCase>& p) { return std::string(p.param.name); });

// With no handle the name is ".app", and every answer is empty.
TEST(FormRun, EscFirstGivesTheSmallestRecord) {
    const SimRun run = ProgramRun("<enter><esc>");
    ASSERT_EQ(RunSim(run).status, 0);
    const std::string record = ReadWholeFile(run.workDir + "/.app");
    EXPECT_EQ(record.size(), 226u);
    EXPECT_EQ(record, ExpectedRecord({}));
}

}  // namespace
