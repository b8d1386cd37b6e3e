// The door's telnet on any bytes in any pieces, beside libtelnet on the same:
// the same bytes let through (with our CR rule after libtelnet's), the same
// answers, the same window size and interrupt; never more bytes out than in.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <libtelnet.h>

#include "terminal/telnet.h"

namespace {

constexpr size_t kMost = 4096;
// TTYPE, ENVIRON, MSSP, NEW-ENVIRON, ZMP: subnegotiations libtelnet reads itself.
constexpr uint8_t kOwnSubnegotiations[] = {24, 36, 39, 70, 93};

struct Reference {
    uint8_t data[kMost];
    size_t dataLength;
    char replies[3 * kMost + 16];
    size_t replyLength;
    int columns, rows;
    bool interrupt, afterCr;
};
Reference Ref;

void OnEvent(telnet_t*, telnet_event_t* e, void*) {
    switch (e->type) {
        case TELNET_EV_DATA:
            for (size_t i = 0; i < e->data.size; ++i) {
                const uint8_t b = static_cast<uint8_t>(e->data.buffer[i]);
                if (Ref.afterCr && (b == 0 || b == '\n')) {
                    Ref.afterCr = false;
                    continue;
                }
                Ref.afterCr = b == '\r';
                if (Ref.dataLength < kMost) Ref.data[Ref.dataLength++] = b;
            }
            break;
        case TELNET_EV_SEND:
            for (size_t i = 0; i < e->data.size && Ref.replyLength < sizeof Ref.replies; ++i)
                Ref.replies[Ref.replyLength++] = e->data.buffer[i];
            break;
        case TELNET_EV_IAC:
            Ref.interrupt |= e->iac.cmd == TELNET_IP;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (e->sub.telopt == TELNET_TELOPT_NAWS && e->sub.size == 4) {
                const auto* b = reinterpret_cast<const uint8_t*>(e->sub.buffer);
                if ((b[0] | b[1]) && (b[2] | b[3])) Ref.columns = b[0] << 8 | b[1], Ref.rows = b[2] << 8 | b[3];
            }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMost) return 0;
    // Compression (options 85 and 86) makes libtelnet inflate what follows;
    // we never agree to it, so such talk is not compared. Nor are the
    // subnegotiations libtelnet reads itself (TTYPE, ENVIRON, NEW-ENVIRON,
    // MSSP, ZMP): a malformed one loses it the rest of the read, where we drop
    // the subnegotiation and read on.
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 85 || data[i] == 86) return 0;
        if (data[i] == 0xFA && i + 1 < size)
            for (const uint8_t own : kOwnSubnegotiations)
                if (data[i + 1] == own) return 0;
    }
    // Long subnegotiations are where the two differ by design (ours keeps
    // 16 bytes, libtelnet grows a buffer), so talk is kept short.
    if (size > 512) return 0;
    static const telnet_telopt_t kOptions[] = {
        {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
        {-1, 0, 0},
    };
    std::memset(&Ref, 0, sizeof Ref);
    telnet_t* t = telnet_init(kOptions, OnEvent, 0, nullptr);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_NAWS);
    Ref.replyLength = 0;

    TelnetStart();
    TelnetTakeReplies();
    static uint8_t out[kMost];
    static char replies[3 * kMost + 16];
    size_t outLength = 0, replyLength = 0;
    int columns = 0, rows = 0;
    // The first byte cuts the rest into pieces.
    const size_t piece = 1 + data[0] % 16;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        telnet_recv(t, reinterpret_cast<const char*>(data + at), n);
        const size_t got = TelnetFeed(data + at, n, out + outLength);
        if (got > n) __builtin_trap();
        outLength += got;
        std::memcpy(replies + replyLength, TelnetReplies(), TelnetReplyLength());
        replyLength += TelnetReplyLength();
        TelnetTakeReplies();
        int c, r;
        if (TelnetTakeSize(c, r)) columns = c, rows = r;
    }
    telnet_free(t);
    if (outLength != Ref.dataLength || std::memcmp(out, Ref.data, outLength) != 0) __builtin_trap();
    if (replyLength != Ref.replyLength || std::memcmp(replies, Ref.replies, replyLength) != 0) __builtin_trap();
    if (columns != Ref.columns || rows != Ref.rows || TelnetInterruptAsked() != Ref.interrupt) __builtin_trap();
    return 0;
}
