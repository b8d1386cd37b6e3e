// The key decoder: what each terminal sends for its keys, sequences split
// across reads, the lone Esc, and what must never become a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "vt/keys.h"

namespace {

// The codes the program would read, in order: extended keys as 0 and the scan.
std::vector<int> Codes(const std::vector<KeyPress>& presses) {
    // Flattens each press to one or two numbers so that whole runs compare as plain vectors: 'x'
    // gives {120}, Up gives {0, 72}. Keeping the 0 in front stops a scan from passing for a typed
    // character with the same number.
    std::vector<int> codes;
    for (const KeyPress& p : presses) {
        codes.push_back(p.code);
        if (p.code == 0) codes.push_back(p.scan);
    }
    return codes;
}

// Feeds the bytes at time 0 and lets the Esc timeout pass.
std::vector<int> Decode(const std::string& bytes, bool utf8 = true) {
    // The decoder keeps its state between calls, so each case starts with a reset; otherwise a
    // sequence left open by one case would swallow the first bytes of the next.
    KeysReset(utf8);
    // One slot for each byte plus a spare, which also gives KeysFeed a real buffer when the input
    // is empty.
    std::vector<KeyPress> out(bytes.size() + 1);
    int n = KeysFeed(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), 0, out.data(),
                     static_cast<int>(out.size()));
    // Shrunk to what was really given before the late presses are appended, so that the order
    // stays that of the bytes and no blank slot reads as a press with code 0.
    out.resize(static_cast<size_t>(n));
    KeyPress late[2];
    // Time 1000 is far beyond the Esc timeout, so this settles whatever the feed left open: "\x1b"
    // alone becomes 27 here, "\x1bP" becomes Alt-P, and a sequence cut short gives nothing.
    const int m = KeysExpire(1000, late, 2);
    for (int i = 0; i < m; ++i) out.push_back(late[i]);
    // A second check on every case: whatever the decoder hands out must also be a press that
    // KeysCanGive admits, so the two have to be changed together.
    for (const KeyPress& p : out) EXPECT_TRUE(KeysCanGive(p)) << int(p.code) << " " << int(p.scan);
    return Codes(out);
}

// The bytes are a std::string, not a C string, because a case may hold a NUL: CR NUL is built with
// an explicit length of 2. Empty codes mean that the input must give no key at all.
struct KeyCase {
    const char* terminal;
    const char* key;
    std::string bytes;
    std::vector<int> codes;
};

// The expected codes of keys that several terminals send in different ways. F1 to F10 have
// consecutive scans, so F5 is F1 + 4: 59 + 4 = 63, between the 62 and 64 written out for F4 and F6
// below. These vectors must stay above the table, which copies them while it is initialised, in
// order of definition.
const std::vector<int> kUp{0, pc::kScanUp}, kDown{0, pc::kScanDown}, kLeft{0, pc::kScanLeft},
    kRight{0, pc::kScanRight}, kHome{0, pc::kScanHome}, kEnd{0, pc::kScanEnd}, kPgUp{0, pc::kScanPgUp},
    kPgDn{0, pc::kScanPgDn}, kIns{0, pc::kScanIns}, kDel{0, pc::kScanDel}, kF1{0, pc::kScanF1},
    kF5{0, pc::kScanF1 + 4}, kF10{0, pc::kScanF10}, kF11{0, pc::kScanF11}, kF12{0, pc::kScanF12};

// In the xterm forms the modifier is one plus a bit sum: 2 is Shift, 3 Alt, 5 Ctrl and 6 Ctrl with
// Shift, so "1;5A" is Ctrl-Up. Some literals are split, as in "\x1b" "1", because a hex escape
// takes every hex digit that follows it. Malformed and unknown input usually ends in a plain
// letter: getting just that letter back shows both that the bad bytes gave no key and that the
// decoder stopped dropping in time. The two longest strings stand on either side of
// kKeyStringBytes; the second has no terminator, so only its length can end it.
const KeyCase kCases[] = {
    // xterm, VTE (GNOME Terminal), kitty: normal and application cursor keys.
    {"xterm", "Up", "\x1b[A", kUp},
    {"xterm", "Down", "\x1b[B", kDown},
    {"xterm", "Right", "\x1b[C", kRight},
    {"xterm", "Left", "\x1b[D", kLeft},
    {"xterm", "Up (application)", "\x1bOA", kUp},
    {"xterm", "Down (application)", "\x1bOB", kDown},
    {"xterm", "Home", "\x1b[H", kHome},
    {"xterm", "End", "\x1b[F", kEnd},
    {"VTE", "Home (application)", "\x1bOH", kHome},
    {"VTE", "End (application)", "\x1bOF", kEnd},
    {"xterm", "Insert", "\x1b[2~", kIns},
    {"xterm", "Delete", "\x1b[3~", kDel},
    {"xterm", "PgUp", "\x1b[5~", kPgUp},
    {"xterm", "PgDn", "\x1b[6~", kPgDn},
    {"xterm", "F1", "\x1bOP", kF1},
    {"xterm", "F4", "\x1bOS", {0, 62}},
    {"xterm", "F5", "\x1b[15~", kF5},
    {"xterm", "F10", "\x1b[21~", kF10},
    {"xterm", "F11", "\x1b[23~", kF11},
    {"xterm", "F12", "\x1b[24~", kF12},
    {"xterm", "Ctrl-Up", "\x1b[1;5A", {0, 141}},
    {"xterm", "Ctrl-Left", "\x1b[1;5D", {0, 115}},
    {"xterm", "Shift-Up", "\x1b[1;2A", kUp},
    {"xterm", "Alt-Down", "\x1b[1;3B", {0, 160}},
    {"xterm", "Ctrl-PgDn", "\x1b[6;5~", {0, 118}},
    {"xterm", "Shift-F1", "\x1b[1;2P", {0, 84}},
    {"xterm", "Ctrl-F5", "\x1b[15;5~", {0, 98}},
    {"xterm", "Alt-F12", "\x1b[24;3~", {0, 140}},
    {"xterm", "Shift-Tab", "\x1b[Z", {0, 15}},
    {"xterm", "Alt-x", "\x1bx", {0, 45}},
    {"xterm", "Alt-1", "\x1b" "1", {0, 120}},
    {"xterm", "Alt-Backspace", "\x1b\x7f", {0, 14}},
    {"xterm", "modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {13}},
    {"xterm", "modifyOtherKeys Shift-a", "\x1b[27;2;97~", {'A'}},
    {"kitty", "CSI u Esc", "\x1b[27u", {27}},
    {"kitty", "CSI u Enter", "\x1b[13u", {13}},
    {"kitty", "CSI u Ctrl-a", "\x1b[97;5u", {1}},
    {"kitty", "CSI u Ctrl-J is Enter, as its line feed is elsewhere", "\x1b[106;5u", {13}},
    {"kitty", "CSI u Ctrl-Shift-J", "\x1b[106;6u", {13}},
    {"kitty", "CSI u Shift-Tab", "\x1b[9;2u", {0, 15}},
    {"kitty", "CSI u Backspace", "\x1b[127u", {8}},
    {"kitty", "CSI u e acute", "\x1b[233u", {0x82}},
    {"kitty", "CSI u functional key", "\x1b[57399u", {}},
    {"kitty", "Up with event type", "\x1b[1;1:1A", kUp},
    // tmux and screen, and the Linux console: VT220 Home and End.
    {"tmux", "Home", "\x1b[1~", kHome},
    {"tmux", "End", "\x1b[4~", kEnd},
    {"tmux", "F1", "\x1bOP", kF1},
    {"Linux console", "F1", "\x1b[[A", kF1},
    {"Linux console", "F5", "\x1b[[E", kF5},
    {"Linux console", "F6", "\x1b[17~", {0, 64}},
    {"rxvt", "Home", "\x1b[7~", kHome},
    {"rxvt", "End", "\x1b[8~", kEnd},
    {"rxvt", "F1", "\x1b[11~", kF1},
    {"rxvt", "Shift-Up", "\x1b[a", kUp},
    {"rxvt", "Ctrl-Right", "\x1bOc", {0, 116}},
    {"rxvt", "Ctrl-Delete", "\x1b[3^", {0, 147}},
    // SyncTERM: ANSI-BBS keys.
    {"SyncTERM", "Home", "\x1b[H", kHome},
    {"SyncTERM", "End", "\x1b[K", kEnd},
    {"SyncTERM", "Insert", "\x1b[@", kIns},
    {"SyncTERM", "PgUp", "\x1b[V", kPgUp},
    {"SyncTERM", "PgDn", "\x1b[U", kPgDn},
    {"SyncTERM", "F5", "\x1bOt", kF5},
    // Every terminal: control keys.
    {"all", "Enter (CR)", "\r", {13}},
    {"all", "Enter (LF)", "\n", {13}},
    {"telnet", "Enter (CR LF)", "\r\n", {13}},
    {"telnet", "Enter (CR NUL)", std::string("\r\0", 2), {13}},
    {"all", "Enter twice (CR CR)", "\r\r", {13, 13}},
    {"all", "Backspace (DEL)", "\x7f", {8}},
    {"all", "Backspace (BS)", "\x08", {8}},
    {"all", "Tab", "\t", {9}},
    {"all", "Ctrl-A", "\x01", {1}},
    {"all", "Ctrl-S (flow control off)", "\x13", {19}},
    {"all", "Ctrl-Z as a key", "\x1a", {26}},
    {"all", "keypad Enter (application)", "\x1bOM", {13}},
    {"all", "Esc Esc", "\x1b\x1b", {27, 27}},
    // Typing.
    {"all", "ASCII", "Ann 27", {'A', 'n', 'n', ' ', '2', '7'}},
    {"all", "UTF-8 e acute", "\xc3\xa9", {0x82}},
    {"all", "UTF-8 box drawing", "\xe2\x95\x94", {0xC9}},
    {"all", "UTF-8 middle dot alias", "\xc2\xb7", {0xFA}},
    {"all", "UTF-8 Greek beta as sharp s", "\xce\xb2", {0xE1}},
    {"all", "UTF-8 no-break space", "\xc2\xa0", {0xFF}},
    {"all", "UTF-8 house", "\xe2\x8c\x82", {0x7F}},
    {"all", "UTF-8 not in code page 437", "\xe2\x82\xac", {}},
    {"all", "UTF-8 emoji", "\xf0\x9f\x98\x80", {}},
    {"all", "glyph of a control code is no key", "\xe2\x97\x98\xe2\x99\xaa", {}},
    // Malformed: dropped, and what follows is still read.
    {"all", "stray continuation", "\x80x", {'x'}},
    {"all", "overlong slash", "\xc0\xafx", {'x'}},
    {"all", "overlong three bytes", "\xe0\x80\xafx", {'x'}},
    {"all", "surrogate", "\xed\xa0\x80x", {'x'}},
    {"all", "beyond U+10FFFF", "\xf4\x90\x80\x80x", {'x'}},
    {"all", "lead cut short", "\xc3x", {'x'}},
    {"all", "lead cut by Esc", "\xe2\x95\x1b[A", kUp},
    {"all", "unknown final", "\x1b[99~x", {'x'}},
    {"all", "unknown CSI letter", "\x1b[2Jy", {'y'}},
    {"all", "private report", "\x1b[?1;2cz", {'z'}},
    {"all", "mouse report", "\x1b[<0;10;5Mz", {'z'}},
    {"all", "focus in", "\x1b[Iz", {'z'}},
    {"all", "bracketed paste marks", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
    {"all", "sequence cut by a control", "\x1b[1\rq", {13, 'q'}},
    {"all", "overlong sequence", "\x1b[" + std::string(60, '1') + "~k", {'k'}},
    {"all", "Alt with non-ASCII", "\x1b\xc3\xa9k", {'k'}},
    // Control strings pasted into a field: no key, whatever their body holds.
    {"all", "OSC title to BEL", "\x1b]0;title\x07x", {'x'}},
    {"all", "OSC title to ST", "\x1b]2;title\x1b\\x", {'x'}},
    {"all", "DCS to ST", "\x1bP1$r0m\x1b\\y", {'y'}},
    {"all", "APC to ST", "\x1b_Gi=1;OK\x1b\\z", {'z'}},
    {"all", "PM to ST", "\x1b^note\x1b\\z", {'z'}},
    {"all", "SOS to BEL", "\x1bXnote\x07z", {'z'}},
    {"all", "OSC body of UTF-8, CR, LF and Tab", "\x1b]2;caf\xc3\xa9\r\n\t\x07ok", {'o', 'k'}},
    {"all", "OSC cut short by a key's sequence", "\x1b]0;ti\x1b[Ax", {0, pc::kScanUp, 'x'}},
    {"all", "string of the most bytes", "\x1b]" + std::string(kKeyStringBytes - 1, 'a') + "\x07" "b", {'b'}},
    {"all", "string longer than that", "\x1b]" + std::string(kKeyStringBytes, 'a') + "b", {'b'}},
    {"all", "ESC P alone is Alt-Shift-P", "\x1bP", {0, 25}},
    {"all", "ESC X alone is Alt-Shift-X", "\x1bX", {0, 45}},
    {"all", "ESC ] alone has no key", "\x1b]", {}},
};

// EXPECT rather than ASSERT lets the loop go on after a failure, and the message names the
// terminal and key, since all the cases share one test.
TEST(KeyDecoder, EachTerminalsSequences) {
    for (const KeyCase& c : kCases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.terminal << ": " << c.key;
}

TEST(KeyDecoder, CodePage437BytesWithoutUtf8) {
    // Without UTF-8 each high byte is a character by itself. 0x9B matters most: in 8-bit control
    // codes it introduces a sequence, but here it has to arrive as a typed character.
    EXPECT_EQ(Decode("\x82\xc9\xfa\x9b", false), (std::vector<int>{0x82, 0xC9, 0xFA, 0x9B}));
    // Escape sequences are still decoded in this mode, and the high byte after one is still a
    // character.
    EXPECT_EQ(Decode("\x1b[A\x81", false), (std::vector<int>{0, 72, 0x81}));
}

// The clock: what was fed at which time, and what expiring gives at the end.
struct Timed {
    // Milliseconds on one clock for the whole case, not the gap since the step before.
    int64_t at;
    const char* bytes;  // nullptr: only KeysExpire at that time
};

// Unlike Decode, this adds no expiry of its own at the end: whatever is still open after the last
// step is missing from the result. That is how a case can show that an Esc has not been given yet.
std::vector<int> DecodeTimed(const std::vector<Timed>& steps) {
    KeysReset(true);
    std::vector<KeyPress> all;
    for (const Timed& s : steps) {
        KeyPress out[64];
        // The length is taken up to the first NUL, so a step cannot carry a NUL byte.
        const int n = s.bytes ? KeysFeed(reinterpret_cast<const uint8_t*>(s.bytes),
                                         static_cast<int>(std::string(s.bytes).size()), s.at, out, 64)
                              : KeysExpire(s.at, out, 64);
        all.insert(all.end(), out, out + n);
    }
    return Codes(all);
}

TEST(KeyDecoder, SplitReadsAndTheLoneEsc) {
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {20, "[A"}}), kUp) << "ESC, then [A 20 ms later";
    // A sequence may be cut anywhere, even inside its parameters; the pieces add up to
    // "\x1b[1;5A", Ctrl-Up.
    EXPECT_EQ(DecodeTimed({{0, "\x1b["}, {10, "1;5"}, {30, "A"}}), (std::vector<int>{0, 141}));
    // The same holds for a UTF-8 character: E2 95 94 over three reads is one box drawing
    // character, C9 in code page 437.
    EXPECT_EQ(DecodeTimed({{0, "\xe2"}, {5, "\x95"}, {9, "\x94"}}), (std::vector<int>{0xC9}));
    // This and the next case fix the limit: after 49 ms of silence the Esc is still held, at
    // exactly 50 ms it is given.
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {49, nullptr}}), std::vector<int>{}) << "not yet";
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {50, nullptr}}), std::vector<int>{27}) << "a lone Esc by 50 ms";
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {50, nullptr}, {80, "x"}}), (std::vector<int>{27, 'x'}))
        << "a key after the timeout";
    // Once the Esc has been given, its sequence can no longer be continued, so "[A" counts as two
    // typed characters.
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {60, nullptr}, {80, "[A"}}), (std::vector<int>{27, '[', 'A'}));
    EXPECT_EQ(DecodeTimed({{0, "\x1b["}, {60, nullptr}, {70, "A"}}), (std::vector<int>{'A'}))
        << "a sequence cut short is dropped";
    EXPECT_EQ(DecodeTimed({{0, "\xc3"}, {60, nullptr}, {70, "x"}}), (std::vector<int>{'x'}));
    // Time passing does not end a sequence by itself; only a KeysExpire call does. The one at 30
    // ms comes too early and none follows, so the bytes at 300 ms still complete Up.
    EXPECT_EQ(DecodeTimed({{0, "\x1b"}, {30, nullptr}, {300, "[A"}}), kUp)
        << "bytes that waited in the tty still continue their sequence";
    EXPECT_EQ(DecodeTimed({{0, "\x1b\x1b"}, {60, nullptr}}), (std::vector<int>{27, 27}));
    // The silences are 40 and 45 ms, both under the limit. Counted from the first byte, the string
    // would have ended by 90 ms and the closing BEL would have arrived as a key.
    EXPECT_EQ(DecodeTimed({{0, "\x1b]0;ti"}, {40, nullptr}, {45, "tle"}, {90, nullptr}, {94, "\x07x"}}),
              (std::vector<int>{'x'}))
        << "a string read in pieces: silence is counted from its last byte";
    EXPECT_EQ(DecodeTimed({{0, "\x1b]0;ti"}, {50, nullptr}, {60, "tle"}}), (std::vector<int>{'t', 'l', 'e'}))
        << "a string that falls silent has ended";
    // The table expects {0, 25} for ESC P with nothing after it; the single q is enough to turn it
    // into a string, which then ends in silence without a key.
    EXPECT_EQ(DecodeTimed({{0, "\x1bP"}, {10, "q"}, {60, nullptr}}), std::vector<int>{})
        << "ESC P with a body is a string, not Alt-P";

    KeysReset(true);
    // With nothing held back there is no deadline, shown as the largest value so that it compares
    // later than any real time.
    EXPECT_EQ(KeysDeadline(), INT64_MAX);
    KeyPress out[4];
    KeysFeed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 100, out, 4);
    // The deadline is a point on the caller's clock, counted from the time passed with the byte,
    // not a length of time.
    EXPECT_EQ(KeysDeadline(), 100 + kEscapeTimeoutMs);
}

TEST(KeyDecoder, OutputNeverPassesItsCapacity) {
    KeysReset(true);
    // One element more than the capacity passed below. It starts as zero and must still be zero
    // afterwards; a write beyond the limit would leave 'c' there.
    KeyPress out[3] = {};
    const std::string bytes = "abcdefgh";
    EXPECT_EQ(KeysFeed(reinterpret_cast<const uint8_t*>(bytes.data()), 8, 0, out, 2), 2);
    EXPECT_EQ(out[2].code, 0);
}

}  // namespace

// The terminal's answers to DA1, asked after frames, arrive among the keys:
// they are counted and never typed, whole or in pieces; other reports and
// keys of the same shape are not counted.
TEST(KeyDecoder, DeviceAttributeAnswersAreCountedNotTyped) {
    // Only a reply with both the ? prefix and the final c counts. The last three cases each miss
    // one part: DA2 has > instead, the other report ends in R, and "\x1b[c" has no prefix, so it
    // remains a key.
    const struct {
        const char* what;
        std::vector<Timed> steps;
        std::vector<int> codes;
        int answers;
    } cases[] = {
        {"one answer between keys", {{0, "a\x1b[?64;1;2cb"}}, {'a', 'b'}, 1},
        {"two in one read", {{0, "\x1b[?1;2c\x1b[?1;2c"}}, {}, 2},
        {"split across reads", {{0, "x\x1b[?6"}, {3, "2;22"}, {6, "c\r"}}, {'x', 13}, 1},
        {"a key's sequence after it", {{0, "\x1b[?62c\x1b[A"}}, kUp, 1},
        {"DA2's answer is not DA1's", {{0, "\x1b[>41;330;0c"}}, {}, 0},
        {"nor a report of another kind", {{0, "\x1b[?12;2R"}}, {}, 0},
        {"rxvt's Shift-Right is a key", {{0, "\x1b[c"}}, kRight, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeTimed(c.steps), c.codes) << c.what;
        // DecodeTimed resets the decoder at its start, and the expected counts rely on that reset
        // clearing the counter: the second case wants 2, not 3. The count therefore has to be read
        // before the next case is decoded.
        EXPECT_EQ(KeysDeviceAnswers(), c.answers) << c.what;
    }
}
