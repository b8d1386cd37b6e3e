/*
 * Reads a drop file into memory and takes the session's settings from its first 11 lines.
 * ReadDropFile loads the bytes and enforces the size limit, then ParseDropFile splits them into
 * trimmed lines and converts each by its position. On failure both return false with the reason in
 * why, and out is left as it was.
 */
#include "terminal/dropfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int kLines = 11;

// A view into the caller's text, not null-terminated: use it with its length, and only while that
// text lives.
struct Line {
    const char* text;
    size_t length;
};

// The line without its end and the blanks around it.
Line Trimmed(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    while (length > 0 && (*text == ' ' || *text == '\t')) ++text, --length;
    return {text, length};
}

// A whole number of at most nine digits, with an optional minus.
bool Number(Line line, long low, long& out) {
    size_t i = 0;
    const bool negative = line.length > 0 && line.text[0] == '-';
    if (negative) ++i;
    // Refuses an empty line and a lone minus. Nine digits at most keep the sum below within a
    // 32-bit long, and the casts to int in range.
    if (i == line.length || line.length - i > 9) return false;
    long v = 0;
    for (; i < line.length; ++i) {
        if (line.text[i] < '0' || line.text[i] > '9') return false;
        v = v * 10 + (line.text[i] - '0');
    }
    out = negative ? -v : v;
    // out is already written when the value lies below low, so a caller may use it only on true.
    return out >= low;
}

// A name, its control characters as '?' (they only ever reach the log).
void Text(Line line, char (&out)[kDropTextBytes]) {
    // Leaves room for the closing null; a longer name is cut.
    size_t n = line.length < kDropTextBytes - 1 ? line.length : kDropTextBytes - 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line.text[i]);
        out[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    out[n] = 0;
}

}  // namespace

bool ParseDropFile(const char* text, size_t length, DropFile& out, const char*& why) {
    Line lines[kLines];
    int count = 0;
    size_t at = 0;
    // Blank lines count, because a field is known by its position. The last line may lack its
    // newline, and anything after the eleventh line is ignored.
    while (count < kLines && at < length) {
        const void* end = std::memchr(text + at, '\n', length - at);
        const size_t lineEnd = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : length;
        lines[count++] = Trimmed(text + at, lineEnd - at);
        at = lineEnd + 1;
    }
    if (count < kLines) {
        why = "it has fewer than 11 lines";
        return false;
    }
    DropFile d;
    long v;
    // The numbers the program itself uses are checked; the others, for the
    // log only, are taken when they are numbers.
    if (Number(lines[0], 0, v)) d.commType = static_cast<int>(v);
    // A bound that nine digits cannot reach, so negative numbers pass as well.
    if (Number(lines[1], LONG_MIN / 2, v)) d.commHandle = v;
    if (Number(lines[2], 0, v)) d.baud = v;
    Text(lines[3], d.board);
    if (Number(lines[4], 0, v)) d.userRecord = v;
    Text(lines[5], d.realName);
    Text(lines[6], d.handle);
    if (Number(lines[7], LONG_MIN / 2, v)) d.security = v;
    if (!Number(lines[8], 0, v)) {
        why = "line 9, the minutes left, is not a number";
        return false;
    }
    d.minutesLeft = static_cast<int>(v);
    // Checked before the cast, so that only values from 0 to MaxGraphics become a DropEmulation.
    if (!Number(lines[9], 0, v) || v > static_cast<long>(DropEmulation::MaxGraphics)) {
        why = "line 10, the emulation, is not 0 to 4";
        return false;
    }
    d.emulation = static_cast<DropEmulation>(v);
    if (!Number(lines[10], 0, v)) {
        why = "line 11, the node, is not a number";
        return false;
    }
    d.node = static_cast<int>(v);
    // Copied only once every check has passed.
    out = d;
    return true;
}

bool ReadDropFile(const char* path, DropFile& out, const char*& why) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // One byte more than the limit, so a file of exactly the limit is told from a longer one. Each
    // call overwrites the buffer; the names are copied out of it.
    static char text[kDropFileBytes + 1];
    size_t length = 0;
    for (;;) {
        const ssize_t n = read(fd, text + length, sizeof text - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        length += static_cast<size_t>(n);
        if (length == sizeof text) break;
    }
    close(fd);
    if (length > kDropFileBytes) {
        why = "it is too long for a drop file";
        return false;
    }
    return ParseDropFile(text, length, out, why);
}
