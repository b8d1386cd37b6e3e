// Scripted tests of the ANSI interpreter, one test a file of tests/ansi/*.test,
// run in-process on the simulation host. A script is a series of cases:
//
//   !Title                 starts a case: a powered-on machine, the interpreter
//                          as at program start, the console's start-up
//   FILL 'x' 0x1E          fixture: every cell holds this character and attribute
//   ATTR 0x1E              fixture: TextAttribute
//   CURSOR 5,3             fixture: the cursor (column, row)
//   WATCH op ...           the trace operations that `trace` lines check
//                          (StartTone StopTone Pause ClearScreen ClearToLineEnd
//                          unless a case says otherwise)
//   PUT "\e[1m"            feeds the bytes through AnsiPutChar, one by one
//   LINE "abc"             feeds them through AnsiWriteLine (which adds CR LF)
//
// and expectations about the state after the last feed:
//
//   ?cursor = 5,3          ?attr = 0x0E           ?saved = 1,1
//   ?cell 5,3 = 'x' 0x07   (the attribute may be left out; 0xNN for a character)
//   ?text 1,1 = "abc"      the characters from (1,1) on, in reading order
//   ?area 1,1 80,2 = ' ' 0x07   every cell from (1,1) to (80,2) in reading order
//   ?flags = bright blink  the rendition flags that are on (or "none")
//   ?state = InNumber      ?pending = "[12"       ?params = 2 (ParamCount)
//   ?paramtext 1 = "12345" ?values = 1 2 1 1 1     ?missing = 0 0 1 1 1
//   trace 150 Pause 100    the next watched line of the last feed's trace
//   trace none             the last feed traced none of the watched operations
//
// Once a feed has `trace` lines they must name all its watched lines. Strings
// take \e \r \n \a \b \f \t \\ \" and \xHH. A failing expectation is reported
// at its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/trace.h"
#include "sim/host_sim.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// The set a case begins with. Run puts it back at every title, so a WATCH line holds only until
// the next case.
const char* const kDefaultWatched[] = {"StartTone", "StopTone", "Pause", "ClearScreen", "ClearToLineEnd"};

// The names a ?state line is compared with, letter for letter. A value with no case here comes out
// as "?", so a state added to the enum needs its line here before a script can name it.
const char* StateName(ansi::ParserState s) {
    switch (s) {
        case ansi::ParserState::PlainText: return "PlainText";
        case ansi::ParserState::AfterEscape: return "AfterEscape";
        case ansi::ParserState::AfterBracket: return "AfterBracket";
        case ansi::ParserState::AfterSeparator: return "AfterSeparator";
        case ansi::ParserState::InNumber: return "InNumber";
    }
    return "?";
}

// A fresh machine and interpreter, as at program start. Beeps pause, so the
// idle limit is put out of reach.
void StartCase() {
    SimConfig config;
    // The shift is made in 64 bits, since 1 << 40 would overflow an int. 2^40 ms is about 35 years
    // of simulated time.
    config.idleLimitMs = int64_t{1} << 40;
    StartFreshMachine(config);
}

// Makes bytes readable in a failure message, in a form that Quoted reads back. Only printable
// ASCII stays as it is; a quote comes out as \x22 and a backslash as \x5C, so neither can be taken
// for the end of the string or the start of an escape.
std::string Escape(const std::string& bytes) {
    std::string out;
    // Taken as unsigned, so that a byte such as 0xE9 gives \xE9; as a negative char it would be
    // widened to more digits than the buffer holds.
    for (unsigned char c : bytes) {
        if (c == 27) {
            out += "\\e";
        } else if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Values are compared as this text, so a script may write 7, 0x7 or 0x07: each becomes 0x07, and
// the message shows both sides alike.
std::string Hex(int v) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", v);
    return hex;
}

// Reads the words of one script line.
struct LineReader {
    std::string s;
    // The next character not yet read. It never passes s.size(), which substr needs: it throws for
    // a start beyond the end.
    size_t at = 0;
    bool ok = true;
    std::string error;

    // Keeps the first reason only. Reading goes on after a failure with whatever values come out,
    // so a caller can read several words and look at ok once; later failures mostly follow from
    // the first.
    void Fail(const std::string& why) {
        if (ok) error = why;
        ok = false;
    }
    void SkipSpace() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    }
    // Also moves past the blanks, so after a false answer s[at] is the first character of the next
    // word. Run relies on this to look at a line's first character.
    bool AtEnd() {
        SkipSpace();
        return at >= s.size();
    }
    // Ends at a blank and nothing else, so the '=' of an expectation must stand apart from its
    // word: "?cursor=5,3" would be one unknown word. At the end of the line the word is empty.
    std::string Word() {
        SkipSpace();
        const size_t from = at;
        while (at < s.size() && s[at] != ' ' && s[at] != '\t') ++at;
        return s.substr(from, at - from);
    }
    void Expect(char c) {
        SkipSpace();
        if (at < s.size() && s[at] == c)
            ++at;
        else
            Fail(std::string("expected '") + c + "'");
    }
    // Base 0 lets the prefix decide: 30 and 0x1E are the same number, but 010 is octal, 8. It
    // stops at the first character that does not belong, so "5,3" gives 5 and leaves the comma for
    // Expect. With no number there it fails, gives 0 and does not move.
    long Number() {
        SkipSpace();
        const char* start = s.c_str() + at;
        char* end = nullptr;
        const long v = std::strtol(start, &end, 0);
        if (end == start) Fail("expected a number");
        at += static_cast<size_t>(end - start);
        return v;
    }
    void Position(int& column, int& row) {
        column = static_cast<int>(Number());
        Expect(',');
        row = static_cast<int>(Number());
    }
    // 'x' or a number.
    int Character() {
        SkipSpace();
        // Exactly one byte between two quotes, with no escapes: ' ' is 32 and ''' is the quote
        // itself. A character that cannot be written so is given by its number.
        if (at + 2 < s.size() && s[at] == '\'' && s[at + 2] == '\'') {
            const int c = static_cast<unsigned char>(s[at + 1]);
            at += 3;
            return c;
        }
        return static_cast<int>(Number());
    }
    std::string Quoted() {
        SkipSpace();
        std::string out;
        if (at >= s.size() || s[at] != '"') {
            Fail("expected a quoted string");
            return out;
        }
        // The first step passes the opening quote. Each round then leaves at on the last character
        // it used, and the loop's own step goes on from there.
        for (++at; at < s.size() && s[at] != '"'; ++at) {
            char c = s[at];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash that ends the line leaves at at the end, so it is told below as an
            // unterminated string.
            if (++at >= s.size()) break;
            switch (s[at]) {
                case 'e': out += '\x1B'; break;
                case 'r': out += '\r'; break;
                case 'n': out += '\n'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 't': out += '\t'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'x':
                    // Exactly two digits belong to the escape, unlike in C++: \x1B1 is an ESC and
                    // then the character 1. Both are checked first, since stoi throws on text that
                    // is no number.
                    if (at + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[at + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(s[at + 2]))) {
                        out += static_cast<char>(std::stoi(s.substr(at + 1, 2), nullptr, 16));
                        at += 2;
                    } else {
                        Fail("\\x needs two hex digits");
                    }
                    break;
                default: Fail(std::string("unknown escape \\") + s[at]);
            }
        }
        // The loop stops on the closing quote or at the end of the line; only the quote is stepped
        // over, so what follows it can still be read.
        if (at >= s.size())
            Fail("unterminated string");
        else
            ++at;
        return out;
    }
};

// Runs one script from top to bottom. Feed keeps the watched trace lines of one PUT or LINE, the
// `trace` lines after it use them up in order, and EndFeed settles the account before the next
// feed, the next case or the end of the script. Failures do not stop the run, so one pass reports
// them all.
class ScriptRunner {
public:
    explicit ScriptRunner(std::string path) : path_(std::move(path)) {}

    void Run() {
        std::ifstream in(path_);
        ASSERT_TRUE(in) << "cannot read " << path_;
        std::string text;
        bool inCase = false;
        while (std::getline(in, text)) {
            ++line_;
            LineReader c{text};
            // The order matters: AtEnd moves to the first character that is not blank, and an
            // empty line must be passed over before that character is looked at.
            if (c.AtEnd() || text[c.at] == '#') continue;
            if (text[c.at] == '!') {
                // Settled while title_ still names the old case. The line reported is already that
                // of the new title, hence the "[feed above]" in the message.
                EndFeed();
                StartCase();
                watched_ = std::set<std::string>(std::begin(kDefaultWatched), std::end(kDefaultWatched));
                title_ = text.substr(c.at + 1);
                inCase = true;
                continue;
            }
            // Before the first title no machine has been started for this script, so the line is
            // reported and not carried out.
            if (!inCase) {
                Fault("a case starts with a !Title line");
                continue;
            }
            Step(c);
            if (!c.ok) Fault("cannot read this line: " + c.error);
        }
        // The last feed has no later line to settle it; without this its unnamed trace lines would
        // go unnoticed.
        EndFeed();
    }

private:
    std::string path_;
    int line_ = 0;
    std::string title_;
    std::set<std::string> watched_;
    std::vector<std::string> traced_;  // the watched trace lines of the last feed
    // How many entries of traced_ the `trace` lines have used, and so the index of the next one to
    // compare.
    size_t traceChecked_ = 0;
    // Set by the first `trace` line after a feed. While it is false, watched lines may go unnamed
    // without a failure.
    bool traceExpected_ = false;

    // A failure that does not end the test, placed at the script's line instead of at this one, so
    // the run goes on with the next line.
    void Fault(const std::string& message) {
        ADD_FAILURE_AT(path_.c_str(), line_) << "[" << title_ << "] " << message;
    }

    // Both values must have one and the same type for T to be deduced, which is why callers turn
    // names into std::string and counts into long.
    template <typename T>
    void Check(const T& got, const T& want, const std::string& what) {
        if (!(got == want)) {
            std::ostringstream m;
            m << what << ": expected " << want << ", got " << got;
            Fault(m.str());
        }
    }

    // A feed's trace lines must all have been named, if any were.
    void EndFeed() {
        // Names the first line left over: with three traced and two named, traced_[2] is reported.
        if (traceExpected_ && traceChecked_ < traced_.size())
            Fault("[feed above] unexpected trace line \"" + traced_[traceChecked_] + "\"");
        traced_.clear();
        traceChecked_ = 0;
        traceExpected_ = false;
    }

    void Feed(const std::string& bytes, bool asLine) {
        // The feed before this one is settled first, as its lines are about to be replaced.
        EndFeed();
        TraceCapture trace;
        if (asLine) {
            AnsiWriteLine(TextSpan(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())));
        } else {
            // Unsigned, so that bytes from 0x80 up reach the interpreter as 128 to 255.
            for (unsigned char ch : bytes) AnsiPutChar(ch);
        }
        for (const std::string& l : trace.Lines()) {
            // A trace line begins with its time, then the operation: in "150 Pause 100" the second
            // word is looked up. The whole line is kept, so a script has to give the time and the
            // arguments too.
            std::istringstream words(l);
            std::string time, op;
            words >> time >> op;
            if (watched_.count(op)) traced_.push_back(l);
        }
    }

    // Carries out one line. A line that cannot be read is marked in c, for Run to report; an
    // expectation that does not hold is reported from here through Check or Fault.
    void Step(LineReader& c) {
        const std::string word = c.Word();
        const ansi::State& st = ansi::Inspect();
        if (word == "PUT" || word == "LINE") {
            const std::string bytes = c.Quoted();
            // A string that could not be read is not fed in part; the state and trace of the feed
            // before it stay as they were.
            if (c.ok) Feed(bytes, word == "LINE");
        } else if (word == "FILL") {
            // Written straight into the cells, past the interpreter, so the cursor and
            // TextAttribute stay as they are.
            const int ch = c.Character();
            const int attr = static_cast<int>(c.Number());
            for (int row = 1; row <= pc::kRows; ++row)
                for (int column = 1; column <= pc::kColumns; ++column)
                    pc::CellToChange(column, row) = {static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
        } else if (word == "ATTR") {
            SetTextAttribute(static_cast<uint8_t>(c.Number()));
        } else if (word == "CURSOR") {
            int column, row;
            c.Position(column, row);
            MoveCursor(column, row);
        } else if (word == "WATCH") {
            // Replaces the set instead of adding to it. Feed filters as it records, so a WATCH
            // counts for the feeds after it, not for the one before.
            watched_.clear();
            while (!c.AtEnd()) watched_.insert(c.Word());
        } else if (word == "trace") {
            traceExpected_ = true;
            c.SkipSpace();
            // The rest of the line is compared as it stands, blanks at its end included. Moving to
            // the end then keeps the check for leftover text below from finding it.
            const std::string want = c.s.substr(c.at);
            c.at = c.s.size();
            if (want == "none") {
                if (!traced_.empty()) Fault("expected no watched trace line, got \"" + traced_[0] + "\"");
            } else if (traceChecked_ >= traced_.size()) {
                Fault("expected trace line \"" + want + "\", but the feed traced no more");
            } else {
                // Moves on even when the two differ, so one wrong line does not put every later
                // one out of step.
                Check(traced_[traceChecked_++], want, "trace line");
            }
        } else if (word == "?cursor") {
            int column, row;
            c.Expect('=');
            c.Position(column, row);
            Check(std::to_string(pc::TheMachine.cursorColumn) + "," + std::to_string(pc::TheMachine.cursorRow),
                  std::to_string(column) + "," + std::to_string(row), "cursor");
        } else if (word == "?attr") {
            c.Expect('=');
            Check(Hex(TextAttribute()), Hex(static_cast<int>(c.Number())), "TextAttribute");
        } else if (word == "?saved") {
            int column, row;
            c.Expect('=');
            c.Position(column, row);
            Check(std::to_string(st.savedColumn) + "," + std::to_string(st.savedRow),
                  std::to_string(column) + "," + std::to_string(row), "saved position");
        } else if (word == "?cell") {
            int column, row;
            c.Position(column, row);
            c.Expect('=');
            const int ch = c.Character();
            const pc::Cell cell = pc::CellAt(column, row);
            Check(Hex(cell.character), Hex(ch), "character at " + std::to_string(column) + "," + std::to_string(row));
            // Whatever still stands on the line is the attribute; with nothing there it is not
            // checked.
            if (!c.AtEnd())
                Check(Hex(cell.attribute), Hex(static_cast<int>(c.Number())),
                      "attribute at " + std::to_string(column) + "," + std::to_string(row));
        } else if (word == "?text") {
            int column, row;
            c.Position(column, row);
            c.Expect('=');
            const std::string want = c.Quoted();
            std::string got;
            for (size_t i = 0; i < want.size(); ++i) {
                // Cells are counted from 0 in reading order, so the text runs on into the next
                // row: with 80 columns, (80,1) is 79 and the character after it is 80, which is
                // (1,2).
                const int index = (row - 1) * pc::kColumns + (column - 1) + static_cast<int>(i);
                // Text that would run past the last cell is cut here, so it comes out shorter than
                // what was wanted and the check fails.
                if (index >= pc::kColumns * pc::kRows) break;
                got += static_cast<char>(pc::CellAt(index % pc::kColumns + 1, index / pc::kColumns + 1).character);
            }
            Check("\"" + Escape(got) + "\"", "\"" + Escape(want) + "\"", "text at " + std::to_string(column) + "," + std::to_string(row));
        } else if (word == "?area") {
            int column1, row1, column2, row2;
            c.Position(column1, row1);
            c.Position(column2, row2);
            c.Expect('=');
            const int ch = c.Character();
            const int attr = static_cast<int>(c.Number());
            // A run in reading order, not a rectangle: with 80 columns, 70,1 to 10,2 is cells 69
            // to 89, which makes 21 cells, the end of one row and the start of the next.
            for (int index = (row1 - 1) * pc::kColumns + column1 - 1; index <= (row2 - 1) * pc::kColumns + column2 - 1;
                 ++index) {
                const int column = index % pc::kColumns + 1, row = index / pc::kColumns + 1;
                const pc::Cell cell = pc::CellAt(column, row);
                if (cell.character != ch || cell.attribute != attr) {
                    Fault("cell " + std::to_string(column) + "," + std::to_string(row) + ": expected " + Hex(ch) + " " +
                          Hex(attr) + ", got " + Hex(cell.character) + " " + Hex(cell.attribute));
                    // One wrong cell is enough; otherwise a wrong fill would report every cell of
                    // the area.
                    break;
                }
            }
        } else if (word == "?flags") {
            c.Expect('=');
            std::string want;
            while (!c.AtEnd()) want += (want.empty() ? "" : " ") + c.Word();
            // Built in a fixed order and compared as text, so a script that writes "blink bright"
            // does not match "bright blink".
            std::string got;
            if (st.reverseOn) got += "reverse";
            if (st.brightOn) got += std::string(got.empty() ? "" : " ") + "bright";
            if (st.blinkOn) got += std::string(got.empty() ? "" : " ") + "blink";
            if (got.empty()) got = "none";
            Check(got, want, "flags (reverse bright blink, in that order)");
        } else if (word == "?state") {
            c.Expect('=');
            Check(std::string(StateName(st.parserState)), c.Word(), "ParserState");
        } else if (word == "?pending") {
            c.Expect('=');
            const std::string want = c.Quoted();
            // Made with its count, so it does not depend on a closing NUL and a NUL among the
            // characters is kept.
            const std::string got(reinterpret_cast<const char*>(st.pendingChars), st.pendingCount);
            Check("\"" + Escape(got) + "\"", "\"" + Escape(want) + "\"", "pending characters");
        } else if (word == "?params") {
            c.Expect('=');
            Check(static_cast<long>(st.paramCount), c.Number(), "ParamCount");
        } else if (word == "?paramtext") {
            const long slot = c.Number();
            c.Expect('=');
            const std::string want = c.Quoted();
            // Scripts count slots from 1 and the array from 0. The range is checked before the
            // index is used.
            if (slot < 1 || slot > ansi::kParamSlots) {
                c.Fail("no such slot");
                return;
            }
            const auto& t = st.paramTexts[slot - 1];
            Check(std::string(reinterpret_cast<const char*>(t.chars), t.length), want,
                  "ParamTexts[" + std::to_string(slot) + "]");
        } else if (word == "?values" || word == "?missing") {
            c.Expect('=');
            std::string want, got;
            // Every slot is read, so the line must give a number for each: one too few fails in
            // Number, one too many at the check for leftover text below.
            for (int i = 0; i < ansi::kParamSlots; ++i) {
                want += (i ? " " : "") + std::to_string(c.Number());
                got += (i ? " " : "") + std::to_string(word == "?values" ? int{st.paramValues[i]} : int{st.paramMissing[i]});
            }
            Check(got, want, word == "?values" ? "ParamValues" : "ParamMissing");
        } else {
            c.Fail("unknown word " + word);
        }
        // Only for a line read without failure, where text left over means that part of it would
        // have been passed over in silence.
        if (c.ok && !c.AtEnd()) c.Fail("more than expected: " + c.s.substr(c.at));
    }
};

std::vector<std::string> Scripts() {
    std::vector<std::string> out;
    const fs::path dir = fs::path(TOVASKEL_SOURCE_DIR) / "tests" / "ansi";
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The list is made while tests are registered, before any of them could report it.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".test") out.push_back(entry.path().string());
    // A folder is listed in no particular order; sorted, the tests come in the same order on every
    // system.
    std::sort(out.begin(), out.end());
    return out;
}

class AnsiScript : public testing::TestWithParam<std::string> {};

TEST_P(AnsiScript, Passes) { ScriptRunner(GetParam()).Run(); }

INSTANTIATE_TEST_SUITE_P(Scripts, AnsiScript, testing::ValuesIn(Scripts()),
                         [](const testing::TestParamInfo<std::string>& script) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique: a-b.test and a_b.test would both
                             // become a_b.
                             std::string name = fs::path(script.param).stem().string();
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The scripts are found at all: a missing folder must not pass as no tests.
TEST(AnsiScripts, AreThere) { EXPECT_GE(Scripts().size(), 5u); }

// What must hold after every character of any stream.
void ExpectInvariants(const char* where, size_t offset) {
    // The assertions below leave only this function, so a caller that is to stop must ask
    // HasFatalFailure itself.
    const ansi::State& st = ansi::Inspect();
    ASSERT_TRUE(pc::TheMachine.cursorColumn >= 1 && pc::TheMachine.cursorColumn <= pc::kColumns &&
                pc::TheMachine.cursorRow >= 1 && pc::TheMachine.cursorRow <= pc::kRows)
        << where << " byte " << offset << ": cursor at " << pc::TheMachine.cursorColumn << ","
        << pc::TheMachine.cursorRow;
    ASSERT_LE(st.pendingCount, ansi::kPendingCapacity) << where << " byte " << offset;
    ASSERT_TRUE(st.paramCount >= 1 && st.paramCount <= ansi::kParamSlots) << where << " byte " << offset;
}

// Art that nobody here drew draws without fault: every sequence in it is
// understood (no ESC ever reaches the screen) and something is drawn.
TEST(AnsiArt, RealArtDrawsWithoutFault) {
    const fs::path dir(TOVASKEL_SHARED_ART_DIR);
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".ans") files.push_back(entry.path());
    // Art is optional, so its absence skips the test, where missing scripts fail one.
    if (files.empty()) GTEST_SKIP() << "no ANSI art in " << dir;
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        StartCase();
        for (size_t i = 0; i < bytes.size(); ++i) {
            AnsiPutChar(static_cast<uint8_t>(bytes[i]));
            ExpectInvariants(file.filename().c_str(), i);
            // Without this, a broken invariant would be reported again for each byte that follows.
            if (testing::Test::HasFatalFailure()) return;
        }
        int drawn = 0;
        for (int row = 1; row <= pc::kRows; ++row)
            for (int column = 1; column <= pc::kColumns; ++column) {
                const pc::Cell cell = pc::CellAt(column, row);
                EXPECT_NE(cell.character, 27) << "an ESC shown at " << column << "," << row;
                // Blanks and NULs do not count, whatever their colour, so a screen that was only
                // cleared or coloured is not taken for a drawing.
                if (cell.character != ' ' && cell.character != 0) ++drawn;
            }
        EXPECT_GT(drawn, 200);
        // The file must also end outside a sequence; one cut short would leave the parser in
        // another state.
        EXPECT_EQ(ansi::Inspect().parserState, ansi::ParserState::PlainText);
    }
}

// The driver feeds a file through the interpreter as it stands: the screen
// it leaves and the two tones of a BEL in plain text.
TEST(AnsiDriver, ShowsWhatTheInterpreterMakesOfAFile) {
    const std::string path = MakeTempDir() + "/stream.ans";
    // The unnamed stream closes at the end of this statement, so the file is whole before the
    // driver opens it.
    std::ofstream(path, std::ios::binary) << "Hi\a\x1b[3;10H\x1b[1;33;44mYB\x1b[12z";
    SimRun run;
    run.args = {"--ansi", path};
    run.trace = true;
    const SimResult r = RunSim(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.screen.RowText(1, 1, 3), "Hi ");
    // ESC [ 3;10 H puts YB at columns 10 and 11 of row 3. The sequence ending in z is not known,
    // so it is shown without its ESC at columns 12 to 15, which leaves the cursor at 16.
    EXPECT_EQ(r.screen.RowText(3, 10, 16), "YB[12z ");
    // Blue behind (44) gives 0x10, and yellow (33) made bright (1) gives 0x0E: together 0x1E.
    EXPECT_EQ(r.screen.Attr(10, 3), 0x1E);
    EXPECT_EQ(r.screen.cursorColumn, 16);
    EXPECT_EQ(r.screen.textAttribute, 0x1E);
    std::vector<std::string> sound;
    for (const std::string& l : r.TraceLines())
        if (l.find("Tone") != std::string::npos || l.find("Pause") != std::string::npos) sound.push_back(l);
    // Each line begins with the time so far, which only the pauses move: 0 + 150 = 150 for the
    // second tone, 150 + 100 = 250 for the stop.
    const std::vector<std::string> beep = {"0 StartTone 400", "0 Pause 150", "150 StartTone 300", "150 Pause 100",
                                           "250 StopTone"};
    EXPECT_EQ(sound, beep);
}

}  // namespace
