#include "terminal/telnet.h"

#include <cstring>

namespace {

// The protocol's bytes.
constexpr uint8_t kSe = 240, kIp = 244, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3, kNaws = 31;
// A subnegotiation longer than this is read to its end and dropped.
constexpr size_t kSubnegotiationBytes = 16;

// Where each option stands, on our side and on the peer's, as RFC 1143 keeps
// it: we only ever ask for options at the start and never take one back, so
// no side is ever waiting for a refusal.
enum class Option : uint8_t { No, Yes, WantYes };

enum class Reading : uint8_t { Data, Iac, Will, Wont, Do, Dont, SbOption, Sb, SbIac };

// What we do and what we let the peer do; every other option is refused.
// We echo (the form draws what is typed) and suppress go-ahead (keys come one
// at a time, not a line at a time); the peer tells its window size.
bool WeMay(uint8_t option) { return option == kEcho || option == kSuppressGoAhead; }
bool PeerMay(uint8_t option) { return option == kSuppressGoAhead || option == kNaws; }

// Module state
Reading State;
Option Ours[256], Theirs[256];  // each option on our side, and on the peer's
uint8_t SbWhat;                 // the option of the subnegotiation being read
uint8_t SbBytes[kSubnegotiationBytes];
size_t SbLength;
bool SbTooLong;
char Replies[kTelnetReplyBytes];  // for the peer, not yet sent
size_t ReplyLength;
uint8_t* DataOut;  // where TelnetFeed puts the applicant's bytes
size_t DataLength;
bool AfterCr;  // the last byte given was a CR: a NUL or LF after it goes with it
bool SizeTold;
int ToldColumns, ToldRows;
bool InterruptAsked;

void Data(uint8_t b) {
    if (AfterCr) {
        AfterCr = false;
        if (b == 0x00 || b == '\n') return;
    }
    if (b == '\r') AfterCr = true;
    DataOut[DataLength++] = b;
}

void Send(uint8_t command, uint8_t option) {
    if (sizeof Replies - ReplyLength < 3) return;
    Replies[ReplyLength++] = static_cast<char>(kIac);
    Replies[ReplyLength++] = static_cast<char>(command);
    Replies[ReplyLength++] = static_cast<char>(option);
}

// The peer asks us to do an option (DO), or not to (DONT).
void Asked(uint8_t option, bool yes) {
    Option& o = Ours[option];
    if (yes) {
        if (o == Option::No) {
            if (WeMay(option)) o = Option::Yes;
            Send(WeMay(option) ? kWill : kWont, option);
        } else {
            o = Option::Yes;  // our offer taken
        }
    } else {
        if (o == Option::Yes) Send(kWont, option);
        o = Option::No;  // an offer refused is left at that
    }
}

// The peer says it will do an option (WILL), or will not (WONT).
void Offered(uint8_t option, bool yes) {
    Option& o = Theirs[option];
    if (yes) {
        if (o == Option::No) {
            if (PeerMay(option)) o = Option::Yes;
            Send(PeerMay(option) ? kDo : kDont, option);
        } else {
            o = Option::Yes;
        }
    } else {
        if (o == Option::Yes) Send(kDont, option);
        o = Option::No;
    }
}

// NAWS: the width and the height, 16 bits each, high byte first.
void Subnegotiation() {
    if (SbWhat != kNaws || SbTooLong || SbLength != 4) return;
    const int columns = SbBytes[0] << 8 | SbBytes[1];
    const int rows = SbBytes[2] << 8 | SbBytes[3];
    if (columns == 0 || rows == 0) return;
    ToldColumns = columns;
    ToldRows = rows;
    SizeTold = true;
}

void SbByte(uint8_t b) {
    if (SbLength < sizeof SbBytes)
        SbBytes[SbLength++] = b;
    else
        SbTooLong = true;
}

// A command after IAC: negotiation, a subnegotiation, the byte 0xFF, or a
// command of one byte (NOP, GA, AYT ...), which means nothing here.
void Command(uint8_t b) {
    switch (b) {
        case kWill: State = Reading::Will; return;
        case kWont: State = Reading::Wont; return;
        case kDo: State = Reading::Do; return;
        case kDont: State = Reading::Dont; return;
        case kSb: State = Reading::SbOption; return;
        case kIac: State = Reading::Data; return Data(kIac);
        case kIp: InterruptAsked = true; break;
        default: break;
    }
    State = Reading::Data;
}

void Step(uint8_t b) {
    switch (State) {
        case Reading::Data:
            if (b == kIac)
                State = Reading::Iac;
            else
                Data(b);
            return;
        case Reading::Iac: return Command(b);
        case Reading::Will: State = Reading::Data; return Offered(b, true);
        case Reading::Wont: State = Reading::Data; return Offered(b, false);
        case Reading::Do: State = Reading::Data; return Asked(b, true);
        case Reading::Dont: State = Reading::Data; return Asked(b, false);
        case Reading::SbOption:
            SbWhat = b;
            SbLength = 0;
            SbTooLong = false;
            State = Reading::Sb;
            return;
        case Reading::Sb:
            if (b == kIac)
                State = Reading::SbIac;
            else
                SbByte(b);
            return;
        case Reading::SbIac:
            if (b == kIac) {
                SbByte(kIac);
                State = Reading::Sb;
                return;
            }
            // IAC SE ends it; any other command ends it too, and is taken
            // as the command it is.
            Subnegotiation();
            if (b == kSe)
                State = Reading::Data;
            else
                Command(b);
            return;
    }
}

}  // namespace

void TelnetStart() {
    State = Reading::Data;
    std::memset(Ours, 0, sizeof Ours);
    std::memset(Theirs, 0, sizeof Theirs);
    ReplyLength = 0;
    AfterCr = false;
    SizeTold = false;
    InterruptAsked = false;
    Ours[kEcho] = Option::WantYes;
    Send(kWill, kEcho);
    Ours[kSuppressGoAhead] = Option::WantYes;
    Send(kWill, kSuppressGoAhead);
    Theirs[kNaws] = Option::WantYes;
    Send(kDo, kNaws);
}

size_t TelnetFeed(const uint8_t* bytes, size_t count, uint8_t* data) {
    DataOut = data;
    DataLength = 0;
    for (size_t i = 0; i < count; ++i) Step(bytes[i]);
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
        if (static_cast<uint8_t>(c) == kIac)
            out[n++] = c;
        else if (c == '\r' && (i + 1 == count || bytes[i + 1] != '\n'))
            out[n++] = 0x00;
    }
    return n;
}
