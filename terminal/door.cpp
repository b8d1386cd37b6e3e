#include "terminal/door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "terminal/telnet.h"

namespace {

constexpr size_t kSendPiece = 4096;
// At the end, how long the peer is given to close its side after ours.
constexpr int kLingerMs = 1000;

// Module state
bool On;
bool Boards;  // the connection is a board's, which carries on with the caller after us
int In = -1, Out = -1;
int InFlags = -1, OutFlags = -1;  // the connection's own, put back at the end
char Peer[64];
bool PeerFound;
int Columns = 80, Rows = 25;  // as the peer told
uint8_t Filtered[kTelnetReplyBytes * 4];

// Ends the connection after the last bytes: our side is shut, and what the
// peer still sends is read until it closes its own, so that no unread byte
// makes the system reset the connection and lose the last screen on its way.
// A board's connection is the board's to go on with: it is left open, with
// the flags it had.
void Linger() {
    if (Out < 0) return;
    if (Boards) return DoorGiveBack();
    shutdown(Out, SHUT_WR);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (ms >= kLingerMs) break;
        pollfd p{In, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(kLingerMs - ms)) <= 0) break;
        char sink[512];
        if (read(In, sink, sizeof sink) <= 0) break;
    }
}

void FindPeer() {
    PeerFound = true;
    sockaddr_storage address;
    socklen_t length = sizeof address;
    char host[INET6_ADDRSTRLEN] = "";
    if (getpeername(0, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
            if (inet_ntop(AF_INET, &a->sin_addr, host, sizeof host))
                std::snprintf(Peer, sizeof Peer, "%s:%u", host, ntohs(a->sin_port));
            return;
        }
        if (address.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
            if (inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host))
                std::snprintf(Peer, sizeof Peer, "[%s]:%u", host, ntohs(a->sin6_port));
            return;
        }
    }
    // Behind socat the connection is socat's; it says whose it is.
    constexpr const char* kNames[][2] = {{"SOCAT_PEERADDR", "SOCAT_PEERPORT"}, {"REMOTE_ADDR", "REMOTE_PORT"}};
    for (const auto& names : kNames) {
        const char* told = std::getenv(names[0]);
        const char* port = std::getenv(names[1]);
        if (!told || !*told) continue;
        bool plain = true;
        for (const char* c = told; *c; ++c) plain &= (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') ||
                                                        (*c >= 'A' && *c <= 'F') || *c == '.' || *c == ':';
        if (!plain || std::strlen(told) >= INET6_ADDRSTRLEN) continue;
        const bool v6 = std::strchr(told, ':') != nullptr;
        const long p = port ? std::strtol(port, nullptr, 10) : 0;
        if (p > 0 && p < 65536)
            std::snprintf(Peer, sizeof Peer, v6 ? "[%s]:%ld" : "%s:%ld", told, p);
        else
            std::snprintf(Peer, sizeof Peer, "%s", told);
        return;
    }
}

}  // namespace

void DoorSet(bool on) { On = on; }
void DoorSetBoards(bool boards) { Boards = boards; }

void DoorGiveBack() {
    if (!Boards || Out < 0) return;
    fcntl(In, F_SETFL, InFlags);
    fcntl(Out, F_SETFL, OutFlags);
}
bool DoorOn() { return On; }

void DoorOpen(int& in, int& out) {
    if (isatty(0) || isatty(1)) {
        std::fprintf(stderr, "tovaskel-apply: --door takes the connection on standard input and output, not a terminal\n");
        std::exit(2);
    }
    In = fcntl(0, F_DUPFD_CLOEXEC, 3);
    Out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (In < 0 || Out < 0) {
        std::fprintf(stderr, "tovaskel-apply: --door needs standard input and output open\n");
        std::exit(2);
    }
    // The flags belong to the connection, shared with whoever else holds it.
    InFlags = fcntl(In, F_GETFL);
    OutFlags = fcntl(Out, F_GETFL);
    fcntl(In, F_SETFL, InFlags | O_NONBLOCK);
    fcntl(Out, F_SETFL, OutFlags | O_NONBLOCK);
    TelnetStart();
    std::atexit(Linger);
    in = In;
    out = Out;
}

const char* DoorPeer() {
    if (!PeerFound) FindPeer();
    return Peer;
}

RenderTerminal DoorTerminal() {
    RenderTerminal t;
    t.colours = ColourDepth::AnsiBbs;
    t.cursor = CursorControl::None;
    t.utf8 = false;
    t.c1Glyphs = true;
    t.backgroundErase = true;
    t.columns = 80;
    t.rows = 25;
    return t;
}

size_t DoorTakeInput(uint8_t* bytes, size_t count, DoorEvents& events) {
    uint8_t* const keptTo = bytes;
    size_t kept = 0;
    while (count > 0) {
        const size_t piece = count < sizeof Filtered ? count : sizeof Filtered;
        const size_t n = TelnetFeed(bytes, piece, Filtered);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = Filtered[i];
            if (b == 0x03) events.interrupt = true;
            if (b == 0x03 || b == 0x1A || b == 0x1C) continue;
            keptTo[kept++] = b;  // never ahead of what is read: the layer only takes bytes out
        }
        bytes += piece;
        count -= piece;
    }
    if (TelnetInterruptAsked()) events.interrupt = true;
    if (TelnetTakeSize(Columns, Rows)) events.resized = true;
    return kept;
}

void DoorSize(int& columns, int& rows) {
    columns = Columns;
    rows = Rows;
}

void DoorSend(const char* bytes, size_t length, void (*send)(const char*, size_t)) {
    char escaped[2 * kSendPiece];
    while (length > 0) {
        const size_t piece = length < kSendPiece ? length : kSendPiece;
        send(escaped, TelnetEscape(bytes, piece, escaped));
        bytes += piece;
        length -= piece;
    }
}

size_t DoorEscapeForLater(const char* bytes, size_t length, char* out) { return TelnetEscape(bytes, length, out); }
