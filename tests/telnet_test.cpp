// The telnet layer of a door session: what the peer's bytes leave for the
// key decoder, what the protocol answers, the window size, and the bytes
// that go out.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <libtelnet.h>

#include "terminal/telnet.h"
#include "vt/keys.h"

namespace {

// The reads of one case, in order, through the telnet layer and then the key
// decoder (code page 437, as in a door), with the Esc timeout let pass.
struct Session {
    std::string data;     // what the telnet layer let through
    std::vector<int> keys;  // the key codes the program got (extended keys as 0 and the scan)
    std::string replies;  // what the protocol sent back, after the offers
    int columns = 0, rows = 0;  // the last window size told, 0 for none
};

Session Converse(const std::vector<std::string>& reads) {
    TelnetStart();
    TelnetTakeReplies();  // the offers, checked on their own
    KeysReset(false);
    Session s;
    for (const std::string& r : reads) {
        std::vector<uint8_t> data(r.size() + 1);
        const size_t n = TelnetFeed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), data.data());
        EXPECT_LE(n, r.size());
        s.data.append(reinterpret_cast<const char*>(data.data()), n);
        s.replies.append(TelnetReplies(), TelnetReplyLength());
        TelnetTakeReplies();
        int c, w;
        if (TelnetTakeSize(c, w)) s.columns = c, s.rows = w;
        std::vector<KeyPress> presses(n + 2);
        const int got = KeysFeed(data.data(), static_cast<int>(n), 0, presses.data(), static_cast<int>(presses.size()));
        for (int i = 0; i < got; ++i) {
            s.keys.push_back(presses[i].code);
            if (presses[i].code == 0) s.keys.push_back(presses[i].scan);
        }
    }
    KeyPress late[2];
    const int m = KeysExpire(1000, late, 2);
    for (int i = 0; i < m; ++i) s.keys.push_back(late[i].code);
    return s;
}

std::vector<int> Codes(const std::string& s) {
    std::vector<int> codes;
    for (char c : s) codes.push_back(static_cast<uint8_t>(c));
    return codes;
}

// libtelnet, the telnet that ours is held to: the same options offered and
// accepted, the same reads, and what it lets through with our CR rule after it.
struct Reference {
    std::string data, replies;
    int columns = 0, rows = 0;
    bool interrupt = false;
    bool afterCr = false;
};

void ReferenceEvent(telnet_t*, telnet_event_t* event, void* user) {
    Reference& r = *static_cast<Reference*>(user);
    switch (event->type) {
        case TELNET_EV_DATA:
            for (size_t i = 0; i < event->data.size; ++i) {
                const char b = event->data.buffer[i];
                if (r.afterCr && (b == '\0' || b == '\n')) {
                    r.afterCr = false;
                    continue;
                }
                r.afterCr = b == '\r';
                r.data += b;
            }
            break;
        case TELNET_EV_SEND:
            r.replies.append(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_IAC:
            r.interrupt |= event->iac.cmd == TELNET_IP;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event->sub.telopt == TELNET_TELOPT_NAWS && event->sub.size == 4) {
                const auto* b = reinterpret_cast<const uint8_t*>(event->sub.buffer);
                if ((b[0] | b[1]) && (b[2] | b[3])) r.columns = b[0] << 8 | b[1], r.rows = b[2] << 8 | b[3];
            }
            break;
        default:
            break;
    }
}

Reference ThroughLibtelnet(const std::vector<std::string>& reads) {
    static const telnet_telopt_t kOptions[] = {
        {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
        {-1, 0, 0},
    };
    Reference r;
    telnet_t* t = telnet_init(kOptions, ReferenceEvent, 0, &r);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_NAWS);
    r.replies.clear();
    for (const std::string& read : reads) telnet_recv(t, read.data(), read.size());
    telnet_free(t);
    return r;
}

// IAC and the commands, as the bytes they are.
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WONT "\xfc"
#define WILL "\xfb"
#define SB "\xfa"
#define SE "\xf0"
#define ECHO_ "\x01"
#define SGA "\x03"
#define TTYPE "\x18"
#define NAWS "\x1f"
#define LINEMODE "\x22"
#define BINARY "\x00"
// A literal with NULs in it, whole.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

struct FeedCase {
    const char* what;
    std::vector<std::string> reads;
    std::string keys;     // the codes the program gets, one a byte
    std::string replies;  // what goes back to the peer
    int columns, rows;    // the size told, 0 for none
};

}  // namespace

TEST(Telnet, OffersEchoAndSgaAndAsksForTheWindowSize) {
    TelnetStart();
    EXPECT_EQ(std::string(TelnetReplies(), TelnetReplyLength()), IAC WILL ECHO_ IAC WILL SGA IAC DO NAWS);
    TelnetTakeReplies();
    EXPECT_EQ(TelnetReplyLength(), 0u);
}

TEST(Telnet, CommandsAreTakenOutAndAnswered) {
    const FeedCase cases[] = {
        {"plain text", {"josample"}, "josample", "", 0, 0},
        // What a client says to the offers: accepted, so nothing goes back.
        {"DO ECHO and DO SGA", {"a" IAC DO ECHO_ "b" IAC DO SGA "c"}, "abc", "", 0, 0},
        {"WILL NAWS", {IAC WILL NAWS "x"}, "x", "", 0, 0},
        // A refusal of what we offered or asked is taken without a word.
        {"DONT ECHO", {IAC DONT ECHO_ "x"}, "x", "", 0, 0},
        {"WONT NAWS", {IAC WONT NAWS "x"}, "x", "", 0, 0},
        {"DONT SGA then DO SGA", {IAC DONT SGA, IAC DO SGA "x"}, "x", IAC WILL SGA, 0, 0},
        // What we do not do is refused, once.
        {"DO TTYPE", {IAC DO TTYPE "x"}, "x", IAC WONT TTYPE, 0, 0},
        {"WILL TTYPE", {IAC WILL TTYPE "x"}, "x", IAC DONT TTYPE, 0, 0},
        {"DO LINEMODE and WILL BINARY", {IAC DO LINEMODE, BYTES(IAC WILL BINARY "y")}, "y",
         BYTES(IAC WONT LINEMODE IAC DONT BINARY), 0, 0},
        {"WONT and DONT of what is off", {IAC WONT TTYPE IAC DONT LINEMODE "z"}, "z", "", 0, 0},
        // Bytes that a tty would take for Ctrl-C (IAC DO SGA) and Ctrl-\ (a
        // height of 28) are no keys.
        {"IAC DO SGA is no key", {IAC DO SGA}, "", "", 0, 0},
        {"NAWS 80 x 28", {BYTES(IAC SB NAWS "\0\x50\0\x1c" IAC SE)}, "", "", 80, 28},
        {"a command cut after IAC", {"a" IAC, DO ECHO_ "b"}, "ab", "", 0, 0},
        {"a command cut after DO", {"a" IAC DO, TTYPE "b"}, "ab", IAC WONT TTYPE, 0, 0},
        {"NOP, GA and AYT", {"a" IAC "\xf1" "b" IAC "\xf9" "c" IAC "\xf6" "d"}, "abcd", "", 0, 0},
        {"IAC IAC is the byte 0xFF", {"a" IAC IAC "b"}, "a\xff" "b", "", 0, 0},
        {"IAC IAC cut in two", {"a" IAC, IAC "b"}, "a\xff" "b", "", 0, 0},
        // Enter, as a client sends it.
        {"CR NUL", {BYTES("a\r\0b")}, "a\rb", "", 0, 0},
        {"CR LF", {"a\r\nb"}, "a\rb", "", 0, 0},
        {"CR, then NUL in the next read", {"a\r", BYTES("\0b")}, "a\rb", "", 0, 0},
        {"CR, then LF in the next read", {"a\r", "\nb"}, "a\rb", "", 0, 0},
        {"two Enters", {BYTES("\r\0\r\n")}, "\r\r", "", 0, 0},
        {"CR IAC NOP NUL", {BYTES("\r" IAC "\xf1" "\0b")}, "\rb", "", 0, 0},
        // The window size, however the bytes come.
        {"NAWS 80 x 24", {BYTES(IAC SB NAWS "\0\x50\0\x18" IAC SE "x")}, "x", "", 80, 24},
        {"NAWS 132 x 50", {BYTES(IAC SB NAWS "\0\x84\0\x32" IAC SE)}, "", "", 132, 50},
        {"NAWS 40 x 20", {BYTES(IAC SB NAWS "\0\x28\0\x14" IAC SE)}, "", "", 40, 20},
        {"NAWS 255 x 25, the 255 doubled", {BYTES(IAC SB NAWS "\0" IAC IAC "\0\x19" IAC SE)},
         "", "", 255, 25},
        {"NAWS 300 x 100", {BYTES(IAC SB NAWS "\x01\x2c\0\x64" IAC SE)}, "", "", 300, 100},
        {"NAWS cut in two reads", {BYTES("a" IAC SB NAWS "\0\x50"), BYTES("\0\x18" IAC SE "b")}, "ab", "",
         80, 24},
        {"NAWS cut inside its IAC SE", {BYTES(IAC SB NAWS "\0\x50\0\x18" IAC), SE "b"}, "b", "", 80, 24},
        {"the last of two sizes", {BYTES(IAC SB NAWS "\0\x50\0\x18" IAC SE IAC SB NAWS "\0\x5a\0\x1e" IAC SE)},
         "", "", 90, 30},
        {"a size of 0 is not taken", {BYTES(IAC SB NAWS "\0\0\0\0" IAC SE "c")}, "c", "", 0, 0},
        {"a subnegotiation of another option", {BYTES("a" IAC SB TTYPE "\0xterm" IAC SE "b")}, "ab", "", 0, 0},
        // Keys with bytes that look like commands' options.
        {"the arrows", {"\x1b[A\x1b[B"}, BYTES("\0H\0P"), "", 0, 0},
        {"a lone Esc", {"\x1b"}, "\x1b", "", 0, 0},
    };
    for (const FeedCase& c : cases) {
        const Session s = Converse(c.reads);
        EXPECT_EQ(s.keys, Codes(c.keys)) << c.what;
        EXPECT_EQ(s.replies, c.replies) << c.what;
        EXPECT_EQ(s.columns, c.columns) << c.what;
        EXPECT_EQ(s.rows, c.rows) << c.what;
        EXPECT_EQ(s.data.find('\xff') != std::string::npos, c.keys.find('\xff') != std::string::npos) << c.what;
    }
}

// Random talk, heavy in commands, cut into random reads: our telnet lets
// through, answers and tells the size exactly as libtelnet does. (Options 85
// and 86, compression, are left out: libtelnet inflates what follows them,
// and we never agree to compress. So are subnegotiations of the options
// libtelnet reads itself, TTYPE, ENVIRON, NEW-ENVIRON, MSSP and ZMP: a
// malformed one loses it the rest of the read, where we drop it and read on.)
TEST(Telnet, AnswersAsLibtelnetDoes) {
    std::mt19937 random(24);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const uint8_t options[] = {0, 1, 3, 5, 24, 31, 34, 39, 200, 255};
    auto option = [&] {
        uint8_t o = below(3) ? options[below(sizeof options)] : static_cast<uint8_t>(below(256));
        return o == 85 || o == 86 ? uint8_t{1} : o;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        std::string talk;
        const int pieces = 1 + below(30);
        for (int p = 0; p < pieces; ++p) {
            switch (below(10)) {
                case 0: talk += "\r"; talk += "\0\n"[below(2)]; break;
                case 1: talk += static_cast<char>(below(256) == 0 ? 0xFF : below(255)); break;
                case 2: talk += "\xff\xff"; break;
                case 3: talk += '\xff'; talk += static_cast<char>(240 + below(16)); break;
                case 4:
                case 5: talk += '\xff'; talk += static_cast<char>(251 + below(4)); talk += static_cast<char>(option()); break;
                case 6: {
                    talk += "\xff\xfa";
                    uint8_t what = below(2) ? 31 : option();
                    if (what == 24 || what == 36 || what == 39 || what == 70 || what == 93) what = 31;
                    talk += static_cast<char>(what);
                    for (int n = below(7); n > 0; --n) talk += below(6) ? static_cast<char>(below(256)) : '\xff';
                    if (below(8)) talk += "\xff\xf0";
                    break;
                }
                default: talk += "josample"[below(8)]; break;
            }
        }
        std::vector<std::string> reads;
        for (size_t at = 0; at < talk.size();) {
            const size_t n = 1 + static_cast<size_t>(below(8));
            reads.push_back(talk.substr(at, n));
            at += n;
        }
        const Reference want = ThroughLibtelnet(reads);
        TelnetStart();
        TelnetTakeReplies();
        std::string data, replies;
        int columns = 0, rows = 0;
        for (const std::string& r : reads) {
            std::vector<uint8_t> out(r.size() + 1);
            data.append(reinterpret_cast<const char*>(out.data()),
                        TelnetFeed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), out.data()));
            replies.append(TelnetReplies(), TelnetReplyLength());
            TelnetTakeReplies();
            int c, w;
            if (TelnetTakeSize(c, w)) columns = c, rows = w;
        }
        std::string hex;
        for (unsigned char c : talk) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15], hex += ' ';
        ASSERT_EQ(data, want.data) << hex;
        ASSERT_EQ(replies, want.replies) << hex;
        ASSERT_EQ(columns, want.columns) << hex;
        ASSERT_EQ(rows, want.rows) << hex;
        ASSERT_EQ(TelnetInterruptAsked(), want.interrupt) << hex;
    }
}

TEST(Telnet, InterruptIsAskedByIacIp) {
    TelnetStart();
    uint8_t data[8];
    const uint8_t ip[] = {'a', 0xFF, 0xF4};
    EXPECT_EQ(TelnetFeed(ip, sizeof ip, data), 1u);
    EXPECT_TRUE(TelnetInterruptAsked());
    TelnetStart();
    EXPECT_FALSE(TelnetInterruptAsked());
}

TEST(Telnet, OutgoingBytesAreEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff" "b", "a\xff\xff\xff\xff" "b"},
        {"\x1b[0m\r\n", "\x1b[0m\r\n"},
        {"\x1b[0m\r", BYTES("\x1b[0m\r\0")},
        {"\rx", BYTES("\r\0x")},
        {"\r\r\n", BYTES("\r\0\r\n")},
        {"\xfe\xfd\xfb", "\xfe\xfd\xfb"},
    };
    for (const Case& c : cases) {
        std::string out(2 * c.in.size(), '?');
        out.resize(TelnetEscape(c.in.data(), c.in.size(), out.data()));
        EXPECT_EQ(out, c.out) << c.in;
    }
}
