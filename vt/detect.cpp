#include "vt/detect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kLegacyMagic = 0432;    // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr int kColorsNumber = 13;     // index of "colors" among the numbers
constexpr int kBceBoolean = 28;       // index of "bce" among the booleans
constexpr size_t kTerminfoBytes = 16 * 1024;
constexpr int kDirectColours = 1 << 24;

// Terminals known to take 24-bit colour that do not always say so.
constexpr const char* kDirectTerminals[] = {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty", "contour"};
// Terminals that show code page 437 bytes 0x80-0x9F as glyphs.
constexpr const char* kCp437Terminals[] = {"syncterm", "ansi-bbs", "pcansi", "ansi"};

int Short(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int Long(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool StartsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool Equal(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

bool ReadFileInto(const char* path, unsigned char* buffer, size_t& length) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    length = 0;
    while (length < kTerminfoBytes) {
        const ssize_t n = read(fd, buffer + length, kTerminfoBytes - length);
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    close(fd);
    return length > 0;
}

// Tries dir/<first letter>/<term> and dir/<hex of first letter>/<term>.
bool TryDirectory(const char* dir, size_t dirLength, const char* term, unsigned char* buffer, size_t& length) {
    if (dirLength == 0) return false;
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%.*s/%c/%s", static_cast<int>(dirLength), dir, term[0], term);
    if (n > 0 && static_cast<size_t>(n) < sizeof path && ReadFileInto(path, buffer, length)) return true;
    const int m = std::snprintf(path, sizeof path, "%.*s/%02x/%s", static_cast<int>(dirLength), dir,
                                static_cast<unsigned char>(term[0]), term);
    return m > 0 && static_cast<size_t>(m) < sizeof path && ReadFileInto(path, buffer, length);
}

}  // namespace

TerminfoFacts ParseTerminfo(const unsigned char* bytes, size_t length) {
    TerminfoFacts facts;
    if (length < 12) return facts;
    const int magic = Short(bytes);
    if (magic != kLegacyMagic && magic != kExtendedMagic) return facts;
    const int numberBytes = magic == kExtendedMagic ? 4 : 2;
    const int namesSize = Short(bytes + 2);
    const int booleans = Short(bytes + 4);
    const int numbers = Short(bytes + 6);
    if (namesSize < 0 || booleans < 0 || numbers < 0) return facts;
    size_t at = 12 + static_cast<size_t>(namesSize);
    if (booleans > kBceBoolean && at + kBceBoolean < length) facts.bce = bytes[at + kBceBoolean] == 1;
    at += static_cast<size_t>(booleans);
    if (at % 2) ++at;  // numbers start on an even byte
    const size_t colorsAt = at + static_cast<size_t>(kColorsNumber * numberBytes);
    if (numbers > kColorsNumber && colorsAt + numberBytes <= length) {
        const int v = numberBytes == 4 ? Long(bytes + colorsAt) : Short(bytes + colorsAt);
        if (v >= 0) facts.colors = v;
    }
    facts.found = true;
    return facts;
}

TerminfoFacts ReadTerminfo(const TerminalEnvironment& env) {
    const char* term = env.term;
    if (!term || !*term || std::strchr(term, '/') || term[0] == '.') return {};
    static unsigned char buffer[kTerminfoBytes];
    size_t length = 0;
    bool found = false;
    if (env.terminfo) found = TryDirectory(env.terminfo, std::strlen(env.terminfo), term, buffer, length);
    if (!found && env.home) {
        char dir[512];
        const int n = std::snprintf(dir, sizeof dir, "%s/.terminfo", env.home);
        if (n > 0 && static_cast<size_t>(n) < sizeof dir) found = TryDirectory(dir, static_cast<size_t>(n), term, buffer, length);
    }
    for (const char* dirs = env.terminfoDirs; !found && dirs && *dirs;) {
        const char* colon = std::strchr(dirs, ':');
        const size_t n = colon ? static_cast<size_t>(colon - dirs) : std::strlen(dirs);
        found = TryDirectory(dirs, n, term, buffer, length);
        dirs = colon ? colon + 1 : dirs + n;
    }
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        if (!found) found = TryDirectory(dir, std::strlen(dir), term, buffer, length);
    return found ? ParseTerminfo(buffer, length) : TerminfoFacts{};
}

RenderTerminal DetectTerminal(const TerminalEnvironment& env, const TerminfoFacts& terminfo) {
    RenderTerminal t;
    const char* term = env.term ? env.term : "";
    bool directByName = std::strstr(term, "-direct") != nullptr;
    for (const char* name : kDirectTerminals) directByName |= Equal(term, name);

    if (Equal(env.colorterm, "truecolor") || Equal(env.colorterm, "24bit") || directByName ||
        terminfo.colors >= kDirectColours)
        t.colours = ColourDepth::Direct;
    else if (terminfo.colors >= 256 || std::strstr(term, "256col"))
        t.colours = ColourDepth::Xterm256;
    else if (terminfo.found || StartsWith(term, "linux") || StartsWith(term, "syncterm") || Equal(term, "ansi"))
        t.colours = ColourDepth::Ansi16;
    else
        t.colours = ColourDepth::Xterm256;  // an unknown terminal of our days

    if (StartsWith(term, "linux"))
        t.cursor = CursorControl::LinuxConsole;
    else if (StartsWith(term, "syncterm"))
        t.cursor = CursorControl::None;
    else
        t.cursor = CursorControl::Decscusr;

    t.utf8 = env.utf8Locale;
    t.c1Glyphs = false;
    if (!t.utf8)
        for (const char* name : kCp437Terminals) t.c1Glyphs |= StartsWith(term, name);
    t.backgroundErase = terminfo.found ? terminfo.bce : true;
    return t;
}
