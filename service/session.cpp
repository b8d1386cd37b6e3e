// The session of an applicant: limits, outcome, the log line and the place.
//
// The log line is appended with one write() on a file opened with O_APPEND,
// so that the lines of sessions ending at the same moment never interleave.
// The file is opened for each line, so a log rotated meanwhile gets the line
// in its new file.
#include "service/session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"

namespace {

constexpr size_t kPathBytes = PATH_MAX;
constexpr int64_t kMsPerMinute = 60000;

// Module state
char LogPath[kPathBytes];  // "" for no log
char Peer[kPeerBytes];
char Node[kNodeBytes];
uint8_t Handle[kLogHandleCharacters];
int HandleLength;
int64_t StartMs;
int64_t StartWall;  // seconds since 1970
int64_t IdleMs, TimeMs;
int64_t LastKeyMs;
bool Saved;
bool Ended;
char Notice[160];

void Copy(char* to, size_t size, const char* from) {
    std::snprintf(to, size, "%s", from ? from : "");
}

// Appends text to out as a field's value: every character of code page 437
// as its glyph in UTF-8, except control characters, quotes, backslashes and
// (where the field is not quoted) blanks, which become \xNN.
size_t AppendEscaped(char* out, size_t at, size_t size, const uint8_t* text, int length, bool cp437, bool quoted) {
    for (int i = 0; i < length && at + 8 < size; ++i) {
        const uint8_t c = text[i];
        const bool raw = c >= 0x20 && c != 0x7F && c != '"' && c != '\\' && (quoted || c != ' ');
        if (!raw) {
            at += static_cast<size_t>(std::snprintf(out + at, size - at, "\\x%02X", c));
        } else if (c < 0x80 || !cp437) {
            out[at++] = static_cast<char>(c);
        } else {
            at += static_cast<size_t>(EncodeUtf8(Cp437ToUnicode(c), out + at));
        }
    }
    return at;
}

size_t AppendText(char* out, size_t at, size_t size, const char* text, bool quoted) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text ? text : "");
    return AppendEscaped(out, at, size, bytes, static_cast<int>(std::strlen(text ? text : "")), false, quoted);
}

size_t AppendRaw(char* out, size_t at, size_t size, const char* text) {
    const int n = std::snprintf(out + at, size - at, "%s", text);
    return n < 0 ? at : at + static_cast<size_t>(n) < size ? at + static_cast<size_t>(n) : size - 1;
}

// The outcome as the log words it.
void OutcomeWords(SessionOutcome outcome, int number, char* out, size_t size) {
    switch (outcome) {
        case SessionOutcome::Saved: Copy(out, size, "saved"); return;
        case SessionOutcome::WentBack: Copy(out, size, "went back"); return;
        case SessionOutcome::Idle: Copy(out, size, "idle"); return;
        case SessionOutcome::TimeLimit: Copy(out, size, "time limit"); return;
        case SessionOutcome::HungUp: Copy(out, size, "hung up"); return;
        case SessionOutcome::Signal: std::snprintf(out, size, "signal %d", number); return;
        case SessionOutcome::Error: std::snprintf(out, size, "error %d", number); return;
        case SessionOutcome::NoPlace: Copy(out, size, "no place"); return;
    }
    Copy(out, size, "?");
}

// Minutes as the notices give them: whole where they are, else to a tenth,
// or in seconds below a minute.
void Duration(int64_t ms, char* out, size_t size) {
    if (ms < kMsPerMinute)
        std::snprintf(out, size, "%lld second%s", static_cast<long long>(ms / 1000), ms / 1000 == 1 ? "" : "s");
    else if (ms % kMsPerMinute == 0)
        std::snprintf(out, size, "%lld minute%s", static_cast<long long>(ms / kMsPerMinute),
                      ms == kMsPerMinute ? "" : "s");
    else
        std::snprintf(out, size, "%.1f minutes", static_cast<double>(ms) / kMsPerMinute);
}

}  // namespace

void SessionStart(int64_t nowMs) {
    LogPath[0] = '\0';
    Copy(Peer, sizeof Peer, "local");
    Node[0] = '\0';
    HandleLength = 0;
    StartMs = nowMs;
    LastKeyMs = nowMs;
    StartWall = static_cast<int64_t>(std::time(nullptr));
    IdleMs = TimeMs = 0;
    Saved = false;
    Ended = false;
}

bool SessionSetLog(const char* path, char* why, size_t whySize) {
    Copy(LogPath, sizeof LogPath, path);
    if (!LogPath[0]) return true;
    const int fd = open(LogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        std::snprintf(why, whySize, "%s: %s", LogPath, std::strerror(errno));
        LogPath[0] = '\0';
        return false;
    }
    close(fd);
    return true;
}

void SessionSetPeerFromSshClient(const char* sshClient) {
    // "address port port": the client's address and port.
    char address[48] = "";  // an IPv6 address at most, with room for the brackets and port in Peer
    unsigned port = 0;
    if (!sshClient || std::sscanf(sshClient, "%47s %u", address, &port) != 2) return;
    if (std::strchr(address, ':'))
        std::snprintf(Peer, sizeof Peer, "[%s]:%u", address, port);
    else
        std::snprintf(Peer, sizeof Peer, "%s:%u", address, port);
}

void SessionSetPeerAddress(const sockaddr* address, socklen_t length) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        std::snprintf(Peer, sizeof Peer, "%s:%u", text, ntohs(in->sin_port));
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        std::snprintf(Peer, sizeof Peer, "[%s]:%u", text, ntohs(in6->sin6_port));
    } else if (address->sa_family == AF_UNIX) {
        Copy(Peer, sizeof Peer, "local");
    }
}

void SessionSetPeer(const char* peer) { Copy(Peer, sizeof Peer, peer && *peer ? peer : "local"); }

const char* SessionPeer() { return Peer; }

void SessionSetNode(const char* node) { Copy(Node, sizeof Node, node); }

void SessionSetLimits(int64_t idleMs, int64_t timeMs) {
    IdleMs = idleMs > 0 ? idleMs : 0;
    TimeMs = timeMs > 0 ? timeMs : 0;
}

void SessionNoteKey(int64_t nowMs) {
    if (nowMs > LastKeyMs) LastKeyMs = nowMs;
}

void SessionNoteSaved() { Saved = true; }

int64_t SessionLimitDeadline() {
    int64_t deadline = INT64_MAX;
    if (Saved) return deadline;
    if (IdleMs > 0) deadline = LastKeyMs + IdleMs;
    if (TimeMs > 0 && StartMs + TimeMs < deadline) deadline = StartMs + TimeMs;
    return deadline;
}

SessionLimit SessionLimitReached(int64_t nowMs) {
    if (Saved) return SessionLimit::None;
    // When both come at once, the time limit is the one to tell.
    if (TimeMs > 0 && nowMs >= StartMs + TimeMs) return SessionLimit::Time;
    if (IdleMs > 0 && nowMs >= LastKeyMs + IdleMs) return SessionLimit::Idle;
    return SessionLimit::None;
}

const char* SessionLimitNotice(SessionLimit limit, bool crlf) {
    char length[32];
    const char* end = crlf ? "\r\n" : "\n";
    if (limit == SessionLimit::Idle) {
        Duration(IdleMs, length, sizeof length);
        std::snprintf(Notice, sizeof Notice,
                      "tovaskel-apply: no key for %s: the session has ended, nothing was saved%s", length, end);
    } else {
        Duration(TimeMs, length, sizeof length);
        std::snprintf(Notice, sizeof Notice,
                      "tovaskel-apply: the session's %s are up: it has ended, nothing was saved%s", length, end);
    }
    return Notice;
}

void SessionSetHandle(const uint8_t* handle, int length) {
    HandleLength = length < kLogHandleCharacters ? (length > 0 ? length : 0) : kLogHandleCharacters;
    if (HandleLength > 0) std::memcpy(Handle, handle, static_cast<size_t>(HandleLength));
}

size_t SessionFormatLine(const SessionLine& l, char* out, size_t size) {
    if (size < 2) return 0;
    char stamp[32];
    const auto seconds = static_cast<time_t>(l.startSeconds);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    char outcome[32];
    OutcomeWords(l.outcome, l.number, outcome, sizeof outcome);
    // Leave room for the end of the line whatever the fields hold.
    const size_t room = size - 1;
    size_t at = 0;
    char number[64];
    at = AppendRaw(out, at, room, stamp);
    std::snprintf(number, sizeof number, " pid=%ld peer=", l.pid);
    at = AppendRaw(out, at, room, number);
    at = AppendText(out, at, room, l.peer && *l.peer ? l.peer : "local", false);
    at = AppendRaw(out, at, room, " node=");
    at = AppendText(out, at, room, l.node && *l.node ? l.node : "-", false);
    at = AppendRaw(out, at, room, " handle=\"");
    const int handleLength = l.handleLength < kLogHandleCharacters ? l.handleLength : kLogHandleCharacters;
    at = AppendEscaped(out, at, room, l.handle, handleLength, true, true);
    at = AppendRaw(out, at, room, "\" outcome=\"");
    at = AppendRaw(out, at, room, outcome);
    at = AppendRaw(out, at, room, "\" record=\"");
    at = AppendText(out, at, room, l.record, true);
    std::snprintf(number, sizeof number, "\" status=%d seconds=%lld", l.status,
                  static_cast<long long>(l.lengthMs > 0 ? l.lengthMs / 1000 : 0));
    at = AppendRaw(out, at, room, number);
    out[at++] = '\n';
    out[at] = '\0';
    return at;
}

void SessionEnd(SessionOutcome outcome, int number, int status, const char* record, int64_t nowMs) {
    if (Ended) return;
    Ended = true;
    if (!LogPath[0]) return;
    SessionLine l{StartWall, static_cast<long>(getpid()), Peer, Node, Handle, HandleLength,
                  outcome,   number,                      record, status, nowMs - StartMs};
    char line[kLogLineBytes];
    const size_t n = SessionFormatLine(l, line, sizeof line);
    const int saved = errno;
    const int fd = open(LogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        // One write: the line goes in whole or not at all (a full disk); there
        // is nobody to tell either way.
        ssize_t w;
        do w = write(fd, line, n);
        while (w < 0 && errno == EINTR);
        close(fd);
    }
    errno = saved;
}

int SessionTakePlace(const char* folder, int max) {
    for (int place = 1; place <= max; ++place) {
        char path[kPathBytes];
        std::snprintf(path, sizeof path, "%s/.place-%d", folder, place);
        const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        // The lock goes with the open file: it is held until the process
        // ends, however it ends, and never inherited by what it starts.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return place;
        const int error = errno;
        close(fd);
        if (error != EWOULDBLOCK) {
            errno = error;
            return -1;
        }
    }
    return 0;
}

const char* SessionNoPlaceNotice(int max, bool crlf) {
    std::snprintf(Notice, sizeof Notice, "all %d places are taken, try again later%s", max, crlf ? "\r\n" : "\n");
    return Notice;
}
