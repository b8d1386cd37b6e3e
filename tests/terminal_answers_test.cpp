// Asking the terminal: the queries sent for each kind of terminal, what each
// kind of answer makes of it, and what the renderer then does with the
// cursor's shape and colour and with the terminal's own at the end.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "vt/detect.h"
#include "vt/render.h"

namespace {

constexpr char kProbe[] =
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\";
constexpr char kCursorQueries[] = "\x1bP$q q\x1b\\\x1b]12;?\x1b\\\x1b[c";

// Answers as terminals give them.
constexpr char kDirectRead[] = "\x1bP1$r0;48:2::1:2:3m\x1b\\";     // xterm
constexpr char kDirectSemis[] = "\x1bP1$r0;48;2;1;2;3m\x1b\\";     // kitty's form
constexpr char kNearest256[] = "\x1bP1$r0;48;5;16m\x1b\\";         // a terminal of 256
constexpr char kNoRgb[] = "\x1bP0+r524742\x1b\\\x1bP0+r5463\x1b\\";
constexpr char kRgb[] = "\x1bP1+r524742=382F38\x1b\\";
constexpr char kSteadyBar[] = "\x1bP1$r6 q\x1b\\";
constexpr char kUnknownSetting[] = "\x1bP0$r\x1b\\";
constexpr char kCursorColourSt[] = "\x1b]12;rgb:ffff/ffff/ffff\x1b\\";
constexpr char kCursorColourBel[] = "\x1b]12;rgb:0000/0000/0000\a";
constexpr char kDa1[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct AnswerCase {
    const char* what;
    const char* term;
    const char* colorterm;
    TerminfoFacts terminfo;
    std::string sent;     // the queries
    std::string answers;  // what comes back, keys typed meanwhile among it
    bool complete;
    ColourDepth colours;
    int cursorStyle;
    bool cursorColour;
    std::string keys;     // given back as typed
    const char* cursorColourWas = "";
};

TerminfoFacts Facts(int colors, const char* cursorReset = "") {
    TerminfoFacts f;
    f.found = true;
    f.colors = colors;
    std::snprintf(f.cursorReset, sizeof f.cursorReset, "%s", cursorReset);
    return f;
}

const std::string kAll = std::string(kProbe) + kCursorQueries;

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
};

TEST(TerminalAnswers, EachKindOfTerminal) {
    for (const AnswerCase& c : kCases) {
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", a byte at a time" : ""));
            TerminalEnvironment env;
            env.term = c.term;
            env.colorterm = c.colorterm;
            const RenderTerminal detected = DetectTerminal(env, c.terminfo);
            char sent[512];
            EXPECT_EQ(std::string(sent, AnswersAsk(detected, sent, sizeof sent)), c.sent);
            std::string keys;
            const std::string& a = c.answers;
            for (size_t at = 0; at < a.size();) {
                const size_t n = byteByByte ? 1 : a.size();
                uint8_t out[512];
                const size_t k = AnswersFeed(reinterpret_cast<const uint8_t*>(a.data() + at), n, out, sizeof out);
                keys.append(reinterpret_cast<const char*>(out), k);
                at += n;
            }
            EXPECT_EQ(Answers().complete, c.complete);
            EXPECT_EQ(keys, c.keys);
            const RenderTerminal t = WithAnswers(detected, Answers());
            EXPECT_EQ(t.colours, c.colours);
            EXPECT_EQ(t.cursorStyle, c.cursorStyle);
            EXPECT_EQ(t.cursorColour, c.cursorColour);
            EXPECT_STREQ(t.cursorColourWas, c.cursorColourWas);
            EXPECT_STREQ(t.cursorReset, c.terminfo.cursorReset);
        }
    }
}

// Whether the terminal shows UTF-8, asked where the locale does not say:
// the cursor's column before and after one box-drawing character.
TEST(TerminalAnswers, Utf8ByTheColumnsOneCharacterTakes) {
    const std::string probe = "\x1b" "7\x1b[6n\xe2\x95\xac\x1b[6n\x1b" "8\x1b[K";
    struct Case {
        const char* what;
        std::string answers;
        int utf8;
        bool sentUtf8;  // the renderer then sends UTF-8
        std::string keys;
    };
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
        {"a key's CSI R after the positions is a key", "\x1b[5;1R\x1b[5;2R\x1b[1;2R" + std::string(kDa1), 1, true,
         "\x1b[1;2R"},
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
            ASSERT_FALSE(detected.utf8);
            char sent[512];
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
            EXPECT_EQ(WithAnswers(detected, Answers()).utf8, c.sentUtf8);
        }
    }
}

TEST(TerminalAnswers, TheLocaleSaysNothingOfTheCharacterSet) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool silent;
    };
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
        pc::TheMachine.cursorColumn = 3;
        pc::TheMachine.cursorRow = 2;
        pc::CellAt(3, 2) = {' ', 0x1E};  // yellow on blue under the cursor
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
        pc::CellAt(3, 2) = {'x', 0x1C};
        const std::string next(buffer, RenderFrame(0, buffer, sizeof buffer));
        EXPECT_EQ(next.find("\x1b]12;#ff5555\x1b\\") != std::string::npos, c.colour) << "and in light red";
        const std::string leave(buffer, RenderLeave(buffer, sizeof buffer));
        EXPECT_EQ(leave.find(" q") != std::string::npos, !c.putBack.empty() && c.putBack.back() == 'q') << leave;
        if (!c.putBack.empty()) {
            EXPECT_NE(leave.find(c.putBack), std::string::npos) << leave;
        }
    }
}

}  // namespace
