// Asking the terminal: the queries sent for each kind of terminal, what each
// kind of answer makes of it, and what the renderer then does with the
// cursor's shape and colour and with the terminal's own at the end.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/machine_state.h"
#include "tests/vterm_screen.h"
#include "vt/detect.h"
#include "vt/render.h"

namespace {

// Sets a 24-bit background of 1, 2, 3 and asks with DECRQSS which attributes are in force. The SGR
// reset must follow that question, or there would be no colour left to report. Two XTGETTCAP
// questions, with the capability names in hex, come after it.
constexpr char kProbe[] =
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\";
// DECRQM for private mode 2026, answered in the form of the kSync strings below.
constexpr char kAskSynchronized[] = "\x1b[?2026$p";
// Works on the alternate screen, so the glyphs do not land on the user's. From column 1 it prints
// a middle dot, asks for one REP of it and for the cursor's position, then does the same with x.
// With both repeats obeyed the reports say columns 3 and 5. Both bytes of the dot lie outside
// 0x80-0x9F, so a terminal without UTF-8 takes neither for a C1 control.
constexpr char kRepeatProbe[] = "\x1b[?1049h\r\xc2\xb7\x1b[b\x1b[6nx\x1b[b\x1b[6n\x1b[?1049l";
// Asks for the cursor's style, its colour, mode 2026 and the repeat, in that order. DA1 goes last
// because terminals commonly answer it and answer in order: once its reply is in, a question still
// open will get no answer.
const std::string kCursorQueries = std::string("\x1bP$q q\x1b\\\x1b]12;?\x1b\\") + kAskSynchronized + kRepeatProbe + "\x1b[c";

// Answers as terminals give them.
constexpr char kDirectRead[] = "\x1bP1$r0;48:2::1:2:3m\x1b\\";     // xterm
// The same colour as in the form above, with semicolons for colons and without the empty colour
// space field. Both must count as 1, 2, 3 read back.
constexpr char kDirectSemis[] = "\x1bP1$r0;48;2;1;2;3m\x1b\\";     // kitty's form
constexpr char kNearest256[] = "\x1bP1$r0;48;5;16m\x1b\\";         // a terminal of 256
// A 0 before +r refuses a capability and a 1 grants it, so this refuses the two names in turn.
constexpr char kNoRgb[] = "\x1bP0+r524742\x1b\\\x1bP0+r5463\x1b\\";
constexpr char kRgb[] = "\x1bP1+r524742=382F38\x1b\\";
// The number before the space and q is the DECSCUSR style, here 6, which ends up in cursorStyle.
constexpr char kSteadyBar[] = "\x1bP1$r6 q\x1b\\";
// A 0 before $r says that the terminal could not answer the request, so the cursor style stays at
// -1.
constexpr char kUnknownSetting[] = "\x1bP0$r\x1b\\";
constexpr char kCursorColourSt[] = "\x1b]12;rgb:ffff/ffff/ffff\x1b\\";
// An OSC string may end with BEL as well as with ST, and the colour must be taken from either
// form.
constexpr char kCursorColourBel[] = "\x1b]12;rgb:0000/0000/0000\a";
// The reply that completes the exchange. It has to come whole: cut short after "64;1" it leaves
// complete false.
constexpr char kDa1[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// Mode 2026 as DECRQM tells it, and the cursor after the REP probe's glyphs.
constexpr char kSyncSet[] = "\x1b[?2026;1$y";
// 2 means that the mode is off at the moment but known, so frames may use it, just as with 1.
constexpr char kSyncReset[] = "\x1b[?2026;2$y";
// 0 means that the mode is unknown to the terminal, so frames go without markers.
constexpr char kSyncUnknown[] = "\x1b[?2026;0$y";
// The first report is for the dot, the second for x. Each glyph took two columns, from 1 to 3 and
// from 3 to 5.
constexpr char kRepeatsAll[] = "\x1b[7;3R\x1b[7;5R";
// The dot moved the cursor from 1 to 2, so its REP was ignored; x moved it from 2 to 4, so that
// one was obeyed.
constexpr char kRepeatsAscii[] = "\x1b[7;2R\x1b[7;4R";  // tmux 3.3a
// One column for each glyph, 1 to 2 and 2 to 3: neither REP did anything.
constexpr char kRepeatsNone[] = "\x1b[7;2R\x1b[7;3R";

// One exchange: what detection is told, the exact queries expected, the bytes that come back, and
// what must then be known. The last fields have defaults, so a case that is not about them can
// leave them off.
struct AnswerCase {
    const char* what;
    const char* term;
    const char* colorterm;
    TerminfoFacts terminfo;
    std::string sent;     // the queries
    std::string answers;  // what comes back, keys typed meanwhile among it
    // True once DA1 is answered, and also where nothing was asked, as on the Linux console.
    bool complete;
    ColourDepth colours;
    // The DECSCUSR number told, or -1 for none. 0 is a style a terminal can tell, so it cannot
    // stand for unknown.
    int cursorStyle;
    bool cursorColour;
    std::string keys;     // given back as typed
    // The colour exactly as the terminal spelled it, kept so that it can be sent back at the end.
    const char* cursorColourWas = "";
    bool synchronized = false;  // frames in synchronized-update markers
    GlyphRepeat repeat = GlyphRepeat::None;
    // Goes into utf8Locale. When false, the repeat probe must be missing from the queries.
    bool utf8 = true;
};

// A terminfo entry that was found, with this many colours. Where the answers do not settle the
// depth, the cases expect 8 to give Ansi16 and 256 to give Xterm256.
TerminfoFacts Facts(int colors, const char* cursorReset = "") {
    TerminfoFacts f;
    f.found = true;
    f.colors = colors;
    std::snprintf(f.cursorReset, sizeof f.cursorReset, "%s", cursorReset);
    return f;
}

// For a terminal whose 24-bit colour is still in question. Strings at namespace scope are built in
// the order they are defined, so this one and kCursorQueries must stay above kCases, which copies
// them.
const std::string kAll = std::string(kProbe) + kCursorQueries;

// A colour read back as 1, 2, 3 wins over a refused XTGETTCAP, and a granted XTGETTCAP is enough
// by itself. Reports of columns 3 and 4 give no repeat: x moved one column, so REP did nothing,
// and the 3 must have come about otherwise. Cursor reports are swallowed only when the probe was
// sent; without UTF-8 the same bytes are handed back as keys.
const AnswerCase kCases[] = {
    {"xterm: 24-bit read back, steady bar, cursor colour", "xterm", nullptr, Facts(8, "\x1b[2 q"), kAll,
     std::string(kDirectRead) + kNoRgb + kSteadyBar + kCursorColourSt + kDa1, true, ColourDepth::Direct, 6, true, "",
     "rgb:ffff/ffff/ffff"},
    {"kitty's form of the same", "xterm-256color", nullptr, Facts(256), kAll,
     std::string(kDirectSemis) + kSteadyBar + kDa1, true, ColourDepth::Direct, 6, false, ""},
    {"24-bit refused: the colour comes back as the nearest of 256", "xterm-256color", nullptr, Facts(256), kAll,
     std::string(kNearest256) + kNoRgb + kUnknownSetting + kDa1, true, ColourDepth::Xterm256, -1, false, ""},
    {"only XTGETTCAP tells", "screen", nullptr, Facts(8), kAll, std::string(kUnknownSetting) + kRgb + kDa1, true,
     ColourDepth::Direct, -1, false, ""},
    {"the cursor colour told, ended by BEL (st)", "st-256color", nullptr, Facts(256), kAll,
     std::string(kCursorColourBel) + kDa1, true, ColourDepth::Xterm256, -1, true, "", "rgb:0000/0000/0000"},
    {"a cursor colour that is no plain colour is not taken", "xterm", nullptr, Facts(8), kAll,
     std::string("\x1b]12;rgb:00;00\x1b\\") + kDa1, true, ColourDepth::Ansi16, -1, false, ""},
    {"no answer at all", "xterm", nullptr, Facts(8), kAll, "", false, ColourDepth::Ansi16, -1, false, ""},
    {"DA1 cut short", "xterm", nullptr, Facts(8), kAll, "\x1b[?64;1", false, ColourDepth::Ansi16, -1, false, ""},
    {"COLORTERM says 24-bit: only the cursor is asked", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string(kSteadyBar) + kDa1, true, ColourDepth::Direct, 6, false, ""},
    {"keys typed among the answers are kept", "xterm", nullptr, Facts(8), kAll,
     std::string("a\x1b[A") + kDirectRead + "\x1b" + "b" + kDa1 + "\r", true, ColourDepth::Direct, -1, false,
     "a\x1b[A\x1b" "b\r"},
    {"the Linux console is not asked", "linux", nullptr, Facts(8), "", "x", true, ColourDepth::Ansi16, -1, false,
     "x"},
    {"BBS terminals are not asked", "syncterm", nullptr, TerminfoFacts{}, "", "", true, ColourDepth::Ansi16, -1,
     false, ""},
    {"an answer too long to be one is dropped", "xterm", nullptr, Facts(8), kAll,
     "\x1bP1$r" + std::string(400, '1') + " q\x1b\\" + kDa1, true, ColourDepth::Ansi16, -1, false, ""},
    {"mode 2026 set, every glyph repeated", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string(kSyncSet) + kRepeatsAll + kDa1, true, ColourDepth::Direct, -1, false, "", "", true,
     GlyphRepeat::All},
    {"mode 2026 reset, only ASCII repeated (tmux)", "tmux-256color", "truecolor", Facts(256), kCursorQueries,
     std::string(kSyncReset) + kRepeatsAscii + kDa1, true, ColourDepth::Direct, -1, false, "", "", true,
     GlyphRepeat::Ascii},
    {"mode 2026 not recognised, no repeat", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string(kSyncUnknown) + kRepeatsNone + kDa1, true, ColourDepth::Direct, -1, false, "", "", false,
     GlyphRepeat::None},
    {"mode 2026 fixed for good: no markers needed", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string("\x1b[?2026;3$y") + kDa1, true, ColourDepth::Direct, -1, false, "", "", false, GlyphRepeat::None},
    {"st: DA1 alone, so no markers and no repeat", "st-256color", "truecolor", Facts(256), kCursorQueries, kDa1,
     true, ColourDepth::Direct, -1, false, "", "", false, GlyphRepeat::None},
    {"an answer for another mode tells nothing of 2026", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string("\x1b[?2004;1$y") + kDa1, true, ColourDepth::Direct, -1, false, "", "", false, GlyphRepeat::None},
    {"the probe's glyphs moved the cursor once each: no repeat", "xterm-256color", "truecolor", Facts(256),
     kCursorQueries, std::string("\x1b[7;3R\x1b[7;4R") + kDa1, true, ColourDepth::Direct, -1, false, "", "", false,
     GlyphRepeat::None},
    {"one report of two is no answer", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string("\x1b[7;3R") + kDa1, true, ColourDepth::Direct, -1, false, "", "", false, GlyphRepeat::None},
    {"Shift-F3 after the reports is a key", "xterm-256color", "truecolor", Facts(256), kCursorQueries,
     std::string(kRepeatsAll) + "\x1b[1;2R" + kDa1, true, ColourDepth::Direct, -1, false, "\x1b[1;2R", "", false,
     GlyphRepeat::All},
    {"without UTF-8 no glyph is probed, and a report is a key", "xterm-256color", "truecolor", Facts(256),
     std::string("\x1bP$q q\x1b\\\x1b]12;?\x1b\\") + kAskSynchronized + "\x1b[c",
     std::string(kSyncSet) + kRepeatsAll + kDa1, true, ColourDepth::Direct, -1, false, kRepeatsAll, "", true,
     GlyphRepeat::None, false},
};

// Takes each case through DetectTerminal, AnswersAsk, AnswersFeed and WithAnswers, in that order.
// A read can end inside an answer, so the second pass feeds single bytes: the parser must carry
// its state from call to call and come to the same result.
TEST(TerminalAnswers, EachKindOfTerminal) {
    for (const AnswerCase& c : kCases) {
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", a byte at a time" : ""));
            TerminalEnvironment env;
            env.term = c.term;
            env.colorterm = c.colorterm;
            env.utf8Locale = c.utf8;
            const RenderTerminal detected = DetectTerminal(env, c.terminfo);
            char sent[512];
            // AnswersAsk runs before the string's constructor does, so sent is filled by the time
            // it is copied.
            EXPECT_EQ(std::string(sent, AnswersAsk(detected, sent, sizeof sent)), c.sent);
            std::string keys;
            const std::string& a = c.answers;
            // With no answers the loop is skipped, and the checks below see the state as
            // AnswersAsk left it.
            for (size_t at = 0; at < a.size();) {
                const size_t n = byteByByte ? 1 : a.size();
                // The longest case feeds 444 bytes in one call, so out would hold them even if
                // they all came back as keys.
                uint8_t out[512];
                const size_t k = AnswersFeed(reinterpret_cast<const uint8_t*>(a.data() + at), n, out, sizeof out);
                keys.append(reinterpret_cast<const char*>(out), k);
                at += n;
            }
            EXPECT_EQ(Answers().complete, c.complete);
            EXPECT_EQ(keys, c.keys);
            // The answers are laid over what was detected; detected itself is compared with
            // nothing here.
            const RenderTerminal t = WithAnswers(detected, Answers());
            EXPECT_EQ(t.colours, c.colours);
            EXPECT_EQ(t.cursorStyle, c.cursorStyle);
            EXPECT_EQ(t.cursorColour, c.cursorColour);
            EXPECT_STREQ(t.cursorColourWas, c.cursorColourWas);
            // Terminfo's reset string must come through unchanged, whatever the terminal told of
            // its own style.
            EXPECT_STREQ(t.cursorReset, c.terminfo.cursorReset);
            EXPECT_EQ(t.synchronizedUpdate, c.synchronized);
            EXPECT_EQ(t.repeat, c.repeat);
        }
    }
}

// Whether the terminal shows UTF-8, asked where the locale does not say:
// the cursor's column before and after one box-drawing character.
TEST(TerminalAnswers, Utf8ByTheColumnsOneCharacterTakes) {
    // Saves the cursor, asks its position on both sides of a character of three UTF-8 bytes, then
    // restores the cursor and erases to the end of the line, so that no trace of the character is
    // left.
    const std::string probe = "\x1b" "7\x1b[6n\xe2\x95\xac\x1b[6n\x1b" "8\x1b[K";
    struct Case {
        const char* what;
        std::string answers;
        // 1 for yes, 0 for no, -1 when the two positions did not both arrive.
        int utf8;
        bool sentUtf8;  // the renderer then sends UTF-8
        std::string keys;
    };
    // UTF-8 needs the same row and exactly one column more: 5;1 then 5;2 is a yes, 5;1 then 5;4 is
    // a no, and 5;80 then 6;2 is a no as the row changed. The first two reports belong to this
    // probe and the next two to the REP probe, so a fifth is a key. A report with a single number,
    // such as CSI 2 R, is a key and uses up no place.
    const Case cases[] = {
        {"one column: UTF-8", "\x1b[5;1R\x1b[5;2R" + std::string(kDa1), 1, true, ""},
        {"one column, far right", "\x1b[24;120R\x1b[24;121R" + std::string(kDa1), 1, true, ""},
        {"three columns: code page 437 or Latin-1", "\x1b[5;1R\x1b[5;4R" + std::string(kDa1), 0, false, ""},
        {"two columns: Latin-1 taking 0x95 as a control", "\x1b[5;7R\x1b[5;9R" + std::string(kDa1), 0, false, ""},
        {"on to the next row at the margin", "\x1b[5;80R\x1b[6;2R" + std::string(kDa1), 0, false, ""},
        {"no column moved", "\x1b[5;3R\x1b[5;3R" + std::string(kDa1), 0, false, ""},
        {"only one position told", "\x1b[5;1R" + std::string(kDa1), -1, false, ""},
        {"no position told", std::string(kDa1), -1, false, ""},
        {"nothing at all", "", -1, false, ""},
        {"keys typed among the answers", "a\x1b[5;1Rb\x1b[5;2R\r" + std::string(kDa1), 1, true, "ab\r"},
        {"a key's CSI R after the positions (ours and the REP probe's) is a key",
         "\x1b[5;1R\x1b[5;2R\x1b[1;3R\x1b[1;5R\x1b[1;2R" + std::string(kDa1), 1, true, "\x1b[1;2R"},
        {"no row and column: a key", "\x1b[2R\x1b[5;1R\x1b[5;4R" + std::string(kDa1), 0, false, "\x1b[2R"},
    };
    for (const Case& c : cases) {
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", a byte at a time" : ""));
            TerminalEnvironment env;
            env.term = "xterm-256color";
            env.colorterm = "truecolor";
            env.utf8Locale = false;
            env.localeSilent = true;
            const RenderTerminal detected = DetectTerminal(env, Facts(256));
            // The renderer must start without UTF-8, or a true at the end would prove nothing
            // about the answers.
            ASSERT_FALSE(detected.utf8);
            char sent[512];
            // The last argument asks for the character set probe, which goes ahead of the other
            // questions. The REP probe is sent too, although UTF-8 is not settled yet.
            EXPECT_EQ(std::string(sent, AnswersAsk(detected, sent, sizeof sent, true)), probe + kCursorQueries);
            std::string keys;
            for (size_t at = 0; at < c.answers.size();) {
                const size_t n = byteByByte ? 1 : c.answers.size();
                uint8_t out[512];
                keys.append(reinterpret_cast<const char*>(out),
                            AnswersFeed(reinterpret_cast<const uint8_t*>(c.answers.data() + at), n, out, sizeof out));
                at += n;
            }
            EXPECT_EQ(Answers().utf8, c.utf8);
            EXPECT_EQ(keys, c.keys);
            // With -1 the detected value stands, which is false here; just a plain 1 turns UTF-8
            // on.
            EXPECT_EQ(WithAnswers(detected, Answers()).utf8, c.sentUtf8);
        }
    }
}

// Whatever the terminal makes of the questions, the user's screen, the
// cursor and the tab stops are as they were: in a terminal that is not UTF-8
// too, which takes the bytes 0x80-0x9F of a UTF-8 character as C1 controls
// (libvterm in 8-bit mode does, as xterm does).
TEST(TerminalAnswers, TheQuestionsLeaveTheTerminalAsTheyFoundIt) {
    TerminalEnvironment env;
    env.term = "xterm-256color";
    env.utf8Locale = false;
    env.localeSilent = true;
    const RenderTerminal detected = DetectTerminal(env, Facts(256));
    char sent[512];
    const std::string asked(sent, AnswersAsk(detected, sent, sizeof sent, true));
    // Makes sure that the REP probe is among the bytes, since the checks below would pass
    // trivially for a question not sent.
    ASSERT_NE(asked.find("\x1b[b"), std::string::npos) << "the glyphs' repeat is probed";
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "a UTF-8 terminal" : "a Latin-1 terminal");
        VtermScreen term(80, 24);
        vterm_set_utf8(term.vt, utf8 ? 1 : 0);
        vterm_screen_reset(term.screen, 1);  // which takes the mode on
        // Leaves the cursor at the start of row 1 under a line of text, so both a moved cursor and
        // a damaged line above would show.
        term.Feed("$ run\r\n");
        term.Feed(asked);
        EXPECT_EQ(term.Line(0), "$ run");
        EXPECT_EQ(term.Line(1), "");
        EXPECT_EQ(term.Cursor().row, 1);
        EXPECT_EQ(term.Cursor().col, 0);
        // With stops at every eighth column, X lands in column 8 and Y in column 16, counted from
        // 0. A byte taken for the C1 control that sets a tab stop would shift them.
        term.Feed("\tX\tY");
        EXPECT_EQ(term.Line(1), "        X       Y") << "the tab stops";
    }
}

TEST(TerminalAnswers, TheLocaleSaysNothingOfTheCharacterSet) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool silent;
    };
    // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides. LC_CTYPE "C"
    // therefore hides a UTF-8 LANG, while an empty LC_ALL lets LC_CTYPE "C.UTF-8" speak. Silent
    // means that the deciding name is C or POSIX, or that there is none.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {nullptr, nullptr, "C", true},
        {nullptr, nullptr, "POSIX", true},
        {nullptr, "C", "de_DE.UTF-8", true},
        {"C", "en_GB.UTF-8", "en_GB.UTF-8", true},
        {nullptr, nullptr, "C.UTF-8", false},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "en_US", false},  // Latin-1, by its name
        {"", "C.UTF-8", "C", false},
        {"en_US.ISO-8859-1", nullptr, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleSaysNoCharset(c.lcAll, c.lcCtype, c.lang), c.silent)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
}

// urxvt draws its cursor in its own foreground and tells no cursor colour:
// the renderer draws the cursor itself, unless the terminal does tell.
TEST(TerminalAnswers, UrxvtsCursorIsDrawnUnlessItsColourIsTold) {
    const struct {
        const char* term;
        std::string answers;
        bool drawn;
    } cases[] = {
        {"rxvt-unicode-256color", "\x1b[?1;2c", true},
        {"rxvt-unicode", "\x1b]12;rgb:ffff/0000/0000\x1b\\\x1b[?1;2c", false},
        {"xterm-256color", "\x1b[?1;2c", false},
    };
    for (const auto& c : cases) {
        TerminalEnvironment env;
        env.term = c.term;
        const RenderTerminal detected = DetectTerminal(env, Facts(256));
        char sent[512];
        // The queries themselves are not checked here. The call opens a new exchange, so that a
        // colour told in one case does not count in the next.
        AnswersAsk(detected, sent, sizeof sent);
        uint8_t keys[64];
        AnswersFeed(reinterpret_cast<const uint8_t*>(c.answers.data()), c.answers.size(), keys, sizeof keys);
        EXPECT_EQ(WithAnswers(detected, Answers()).drawsCursor, c.drawn) << c.term;
    }
}

// What the renderer sends for the cursor, for each thing known of it.
TEST(TerminalAnswers, TheCursorChangesOnlyWhereItCanBePutBack) {
    struct CursorCase {
        const char* what;
        int style;
        const char* reset;
        bool colour;
        bool shapes;          // frames set the cursor's shape
        std::string putBack;  // in the bytes that give the terminal back
    };
    // A style the terminal told comes first, then terminfo's reset; with neither, frames must
    // leave the shape alone, since nothing could restore it. A told colour goes back in two steps,
    // OSC 112 and then OSC 12 with the old value.
    const CursorCase cases[] = {
        {"the style it told", 6, "", false, true, "\x1b[6 q"},
        {"the style it told, over terminfo's reset", 0, "\x1b[2 q", false, true, "\x1b[0 q"},
        {"terminfo's reset", -1, "\x1b[2 q", false, true, "\x1b[2 q"},
        {"nothing known: left as it is", -1, "", false, false, ""},
        {"its colour told", -1, "", true, false, "\x1b]112\x1b\\\x1b]12;rgb:cccc/cccc/cccc\x1b\\"},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.what);
        pc::PowerOn();
        // Puts the cursor on the cell changed below, because the colour it is given is that cell's
        // foreground.
        pc::MachineToChange().cursorColumn = 3;
        pc::MachineToChange().cursorRow = 2;
        pc::CellToChange(3, 2) = {' ', 0x1E};  // yellow on blue under the cursor
        // Filled by hand in place of detection and answers, so that one thing known of the cursor
        // can be tried at a time.
        RenderTerminal t;
        t.cursorStyle = c.style;
        std::snprintf(t.cursorReset, sizeof t.cursorReset, "%s", c.reset);
        t.cursorColour = c.colour;
        std::snprintf(t.cursorColourWas, sizeof t.cursorColourWas, "%s", c.colour ? "rgb:cccc/cccc/cccc" : "");
        RenderReset(t);
        static char buffer[kRenderBufferBytes];
        const std::string frame(buffer, RenderFrame(0, buffer, sizeof buffer));
        EXPECT_EQ(frame.find("\x1b[3 q") != std::string::npos, c.shapes) << "an underline, as the PC's";
        EXPECT_EQ(frame.find("\x1b]12;#ffff55\x1b\\") != std::string::npos, c.colour) << "the cursor in yellow";
        // Attribute 0x1C keeps the blue background and changes the foreground from 14 to 12, so
        // the next frame must send a new cursor colour although the cursor has not moved.
        pc::CellToChange(3, 2) = {'x', 0x1C};
        const std::string next(buffer, RenderFrame(0, buffer, sizeof buffer));
        EXPECT_EQ(next.find("\x1b]12;#ff5555\x1b\\") != std::string::npos, c.colour) << "and in light red";
        const std::string leave(buffer, RenderLeave(buffer, sizeof buffer));
        // A shape sequence ends in " q", so it must be there exactly when putBack ends in q. The
        // colour case, which ends in a backslash, must leave without one.
        EXPECT_EQ(leave.find(" q") != std::string::npos, !c.putBack.empty() && c.putBack.back() == 'q') << leave;
        if (!c.putBack.empty()) {
            EXPECT_NE(leave.find(c.putBack), std::string::npos) << leave;
        }
    }
}

// The first frame after each kind of answer, byte for byte, on a screen with
// a run of six shaded blocks and one of eight letters: markers only where the
// terminal said it has mode 2026, REP only for the glyphs it was seen to
// repeat.
TEST(TerminalAnswers, TheFirstFrameForEachAnswer) {
    // Clears to black, goes to row 2 and sets the colours of attribute 0x1E: yellow 255, 255, 85
    // on blue 0, 0, 170.
    const std::string kStart = "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J\x1b[2H\x1b[38;2;255;255;85;48;2;0;0;170m";
    const std::string kShade = "\xe2\x96\x93";
    // The six blocks leave the cursor in column 7, and 3C takes it to column 10, where the letters
    // begin. The first x is written out; "7b" or seven more of them complete the eight.
    const std::string kLetters = "\x1b[3C\x1b[38;2;170;170;170;48;2;0;0;0mx";
    const std::string kEnd = "\x1b[H\x1b[?25h";
    const std::string kSixShades = kShade + kShade + kShade + kShade + kShade + kShade;
    // The markers must enclose the whole frame, clearing and cursor included. A run that may be
    // repeated is one glyph and a count of the rest: the six blocks become one and "5b".
    const struct {
        const char* what;
        std::string answers;
        std::string frame;
    } cases[] = {
        {"mode 2026 set, every glyph repeated", std::string(kSyncSet) + kRepeatsAll + kDa1,
         "\x1b[?2026h" + kStart + kShade + "\x1b[5b" + kLetters + "\x1b[7b" + kEnd + "\x1b[?2026l"},
        {"mode 2026 reset, only ASCII repeated", std::string(kSyncReset) + kRepeatsAscii + kDa1,
         "\x1b[?2026h" + kStart + kSixShades + kLetters + "\x1b[7b" + kEnd + "\x1b[?2026l"},
        {"mode 2026 not recognised, no repeat", std::string(kSyncUnknown) + kRepeatsNone + kDa1,
         kStart + kSixShades + kLetters + "xxxxxxx" + kEnd},
        {"nothing answered but DA1", kDa1, kStart + kSixShades + kLetters + "xxxxxxx" + kEnd},
        {"nothing answered at all", "", kStart + kSixShades + kLetters + "xxxxxxx" + kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc::PowerOn();
        // Character 0xB2 of code page 437 is the dark shade, sent as the three bytes of kShade.
        for (int col = 1; col <= 6; ++col) pc::CellToChange(col, 2) = {0xB2, 0x1E};
        for (int col = 10; col <= 17; ++col) pc::CellToChange(col, 2) = {'x', 0x07};
        TerminalEnvironment env;
        env.term = "xterm-256color";
        env.colorterm = "truecolor";
        TerminfoFacts facts = Facts(256);
        // A terminal with bce erases in the current background, so the 2J of the expected frame
        // paints the blank cells black and they need no bytes of their own.
        facts.bce = true;
        const RenderTerminal detected = DetectTerminal(env, facts);
        char sent[512];
        AnswersAsk(detected, sent, sizeof sent);
        uint8_t keys[64];
        AnswersFeed(reinterpret_cast<const uint8_t*>(c.answers.data()), c.answers.size(), keys, sizeof keys);
        // Has to come after the feed, as the renderer is handed the terminal with its answers
        // already worked in, and before RenderFrame, so that the frame is a first one.
        RenderReset(WithAnswers(detected, Answers()));
        static char buffer[kRenderBufferBytes];
        EXPECT_EQ(std::string(buffer, RenderFrame(0, buffer, sizeof buffer)), c.frame);
    }
}

}  // namespace
