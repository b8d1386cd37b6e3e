#include "terminal/telnet.h"

#include <libtelnet.h>

#include <cstring>

namespace {

// What we do and what we let the peer do; every other option is refused.
// We echo (the form draws what is typed) and suppress go-ahead (keys come
// one at a time, not a line at a time); the peer tells its window size.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Module state
telnet_t* Telnet;
char Replies[kTelnetReplyBytes];  // for the peer, not yet sent
size_t ReplyLength;
uint8_t* DataOut;  // where TelnetFeed puts the applicant's bytes
size_t DataLength;
bool AfterCr;  // the last byte given was a CR: a NUL or LF after it goes with it
bool SizeTold;
int ToldColumns, ToldRows;
bool InterruptAsked;

void Data(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (AfterCr) {
            AfterCr = false;
            if (b == 0x00 || b == '\n') continue;
        }
        if (b == '\r') AfterCr = true;
        DataOut[DataLength++] = b;
    }
}

void Reply(const char* bytes, size_t count) {
    if (count > sizeof Replies - ReplyLength) count = sizeof Replies - ReplyLength;
    std::memcpy(Replies + ReplyLength, bytes, count);
    ReplyLength += count;
}

// NAWS: the width and the height, 16 bits each, high byte first.
void Subnegotiation(unsigned char option, const char* bytes, size_t count) {
    if (option != TELNET_TELOPT_NAWS || count != 4) return;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    const int columns = b[0] << 8 | b[1];
    const int rows = b[2] << 8 | b[3];
    if (columns == 0 || rows == 0) return;
    ToldColumns = columns;
    ToldRows = rows;
    SizeTold = true;
}

void OnEvent(telnet_t*, telnet_event_t* event, void*) {
    switch (event->type) {
        case TELNET_EV_DATA:
            Data(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_SEND:
            Reply(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_IAC:
            if (event->iac.cmd == TELNET_IP) InterruptAsked = true;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            Subnegotiation(event->sub.telopt, event->sub.buffer, event->sub.size);
            break;
        default:
            // Negotiation is answered by libtelnet itself; the other
            // commands (NOP, AYT, GA ...) and its warnings mean nothing here.
            break;
    }
}

}  // namespace

void TelnetStart() {
    if (Telnet) telnet_free(Telnet);
    ReplyLength = 0;
    AfterCr = false;
    SizeTold = false;
    InterruptAsked = false;
    Telnet = telnet_init(kOptions, OnEvent, 0, nullptr);
    if (!Telnet) return;
    telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(Telnet, TELNET_DO, TELNET_TELOPT_NAWS);
}

size_t TelnetFeed(const uint8_t* bytes, size_t count, uint8_t* data) {
    DataOut = data;
    DataLength = 0;
    if (Telnet && count > 0) telnet_recv(Telnet, reinterpret_cast<const char*>(bytes), count);
    return DataLength;
}

size_t TelnetReplyLength() { return ReplyLength; }
const char* TelnetReplies() { return Replies; }
void TelnetTakeReplies() { ReplyLength = 0; }

bool TelnetTakeSize(int& columns, int& rows) {
    if (!SizeTold) return false;
    SizeTold = false;
    columns = ToldColumns;
    rows = ToldRows;
    return true;
}

bool TelnetInterruptAsked() { return InterruptAsked; }

size_t TelnetEscape(const char* bytes, size_t count, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        out[n++] = c;
        if (static_cast<uint8_t>(c) == 0xFF)
            out[n++] = c;
        else if (c == '\r' && (i + 1 == count || bytes[i + 1] != '\n'))
            out[n++] = 0x00;
    }
    return n;
}
