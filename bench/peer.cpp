/*
 * Measures two ways of drawing the same recorded text screens, the program's own renderer and
 * ncursesw, each in direct colour and in 256 colours. RunPeers forks a child that takes the
 * snapshots, runs Ours and Curses on them and sends one record per run through a pipe to the
 * parent. Both runs collect their output bytes, feed each frame's share to a VtScreen and let
 * Check compare the result with what Wanted derives from the machine's cells. CPU time is taken
 * around the drawing only, so the emulation and the comparison stay out of the figures.
 */
#include "bench/peer.h"

#include <curses.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/vt_screen.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "vt/colour.h"
#include "vt/render.h"

using pc::TheMachine;

namespace {

// How a cell should look on a terminal with these colours: blanks need only
// their background, a full block only its foreground.
struct Want {
    uint32_t glyph, fg, bg;
    bool anyFg, anyBg;
};

uint32_t OnTerminal(uint32_t rgb, bool direct) { return direct ? rgb : Xterm256Rgb(NearestXterm256(rgb)); }

// With blinking on, attribute bit 7 is the blink flag and three bits are left for the background;
// otherwise the background has four. For example, 0x9E gives foreground 14 on background 1 with
// blinking on, and on background 9 with it off. The flag comes from TheMachine, not from the cell,
// so the frame's machine must be loaded first.
Want Wanted(const pc::Cell& cell, int64_t at, bool direct) {
    const uint8_t a = cell.attribute;
    const bool blinkOn = TheMachine.blinkEnabled;
    const uint32_t fg = OnTerminal(pc::TextColourRgb(a & 0x0F), direct);
    const uint32_t bg = OnTerminal(pc::TextColourRgb(blinkOn ? (a >> 4) & 0x07 : (a >> 4) & 0x0F), direct);
    const bool hidden = blinkOn && (a & 0x80) && !RenderBlinkVisible(at);
    uint8_t g = cell.character;
    // The colours are compared after rounding to the palette, so two colours that share a palette
    // entry also make a blank.
    if (g == 0x00 || g == 0xFF || fg == bg || hidden) g = ' ';
    if (g == ' ') return {' ', 0, bg, true, false};
    return {Cp437ToUnicode(g), fg, bg, false, g == 0xDB};
}

// curses writes to its stream's file descriptor: a file in memory, read back
// after each frame.
void TakeWritten(int fd, std::string& out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    // The size of out doubles as the read offset, so each call fetches only what is new. pread
    // leaves the file position alone, which matters because curses writes through the same
    // descriptor. The stream must be flushed beforehand, or its last bytes are missed.
    while (static_cast<off_t>(out.size()) < st.st_size) {
        char chunk[65536];
        const ssize_t n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(out.size()));
        if (n <= 0) return;
        out.append(chunk, static_cast<size_t>(n));
    }
}

double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Checks the terminal after a frame against the machine as it was presented.
void Check(VtScreen& vt, const Snapshot& s, bool direct, PeerFigures& f) {
    long bad = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            const Want w = Wanted(s.machine.cells[y][x], s.at, direct);
            const VtScreenCell c = vt.Cell(x, y);
            // A glyph in its own background's colour looks blank.
            const bool glyphOk = c.glyph == w.glyph || (w.glyph == ' ' && c.fg == c.bg);
            const bool ok = glyphOk && (w.anyFg || c.fg == w.fg) && (w.anyBg || c.bg == w.bg);
            if (!ok) {
                ++bad;
                // Counts only cells already found wrong, as a subset of inexactCells.
                if (c.palette) ++f.paletteCells;
            }
        }
    f.inexactCells += bad;
    if (bad) ++f.inexactFrames;
}

// This program's renderer on the frames.
PeerFigures Ours(const std::vector<Snapshot>& frames, ColourDepth depth, const char* name) {
    PeerFigures f;
    f.name = name;
    std::string out;
    VtScreen vt(80, 25);
    // Reused for every call, so its contents are appended to out before the next one.
    static char buffer[kRenderBufferBytes];
    RenderTerminal terminal;
    terminal.colours = depth;
    RenderReset(terminal);
    double cpu = 0;
    double t = CpuMs();
    out.append(buffer, RenderEnter(buffer, sizeof buffer));
    cpu += CpuMs() - t;
    for (const Snapshot& s : frames) {
        const size_t before = out.size();
        t = CpuMs();
        pc::LoadMachine(s.machine);
        // One frame may need more than one buffer; the loop drains it so that Check sees the
        // finished screen.
        do {
            out.append(buffer, RenderFrame(s.at, buffer, sizeof buffer));
        } while (RenderPending());
        cpu += CpuMs() - t;
        vt.Feed(out.data() + before, out.size() - before);
        Check(vt, s, depth == ColourDepth::Direct, f);
        ++f.frames;
    }
    f.bytes = static_cast<double>(out.size());
    f.cpuMs = cpu;
    return f;
}

// ncursesw on the frames: every cell set each frame (curses sends what
// differs), one colour pair for each pair of colours, the cursor as the
// machine has it.
PeerFigures Curses(const std::vector<Snapshot>& frames, bool direct, const char* name) {
    PeerFigures f;
    f.name = name;
    std::string out;
    VtScreen vt(80, 25);
    const int fd = memfd_create("peer", 0);
    FILE* sink = fdopen(fd, "w");
    FILE* input = std::fopen("/dev/null", "r");
    // The sink is a memory file with no window size to query, so curses takes its size from these
    // variables; it must match the 80 by 25 VtScreen.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    double cpu = 0;
    double t = CpuMs();
    SCREEN* screen = newterm(direct ? "xterm-direct" : "xterm-256color", sink, input);
    if (!screen) {
        // The run still yields a record, so the parent receives its four; the longest name with
        // this suffix is 44 characters and fits Wire's 48.
        f.name += " (no terminfo entry)";
        return f;
    }
    start_color();
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    cpu += CpuMs() - t;
    for (const Snapshot& s : frames) {
        std::fflush(sink);
        TakeWritten(fd, out);
        const size_t before = out.size();
        t = CpuMs();
        pc::LoadMachine(s.machine);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) {
                // Asks for exact colours even for 256, because the palette index is worked out
                // here; Check applies the same rounding to its expectation.
                const Want w = Wanted(s.machine.cells[y][x], s.at, true);
                const int fg = direct ? static_cast<int>(w.fg) : NearestXterm256(w.fg);
                const int bg = direct ? static_cast<int>(w.bg) : NearestXterm256(w.bg);
                int pair = alloc_pair(fg, bg);
                const wchar_t text[2] = {static_cast<wchar_t>(w.glyph), 0};
                cchar_t cc;
                // The pair number goes through the last argument, an ncurses extension that takes
                // an int, since the short parameter could not hold large pair numbers.
                setcchar(&cc, text, A_NORMAL, 0, &pair);
                mvwadd_wch(stdscr, y, x, &cc);
            }
        const uint8_t start = s.machine.cursorStart;
        // A start line below the end line hides the cursor too: 6 to 7 shows it, 7 to 6 does not.
        const bool visible = !(start & pc::kCursorOffBit) && (start & 0x1F) <= (s.machine.cursorEnd & 0x1F);
        curs_set(visible ? 1 : 0);
        wmove(stdscr, s.machine.cursorRow - 1, s.machine.cursorColumn - 1);
        wrefresh(stdscr);
        std::fflush(sink);
        cpu += CpuMs() - t;
        TakeWritten(fd, out);
        vt.Feed(out.data() + before, out.size() - before);
        Check(vt, s, direct, f);
        ++f.frames;
    }
    t = CpuMs();
    // The closing bytes count towards the total but belong to no frame, so they are not checked.
    endwin();
    std::fflush(sink);
    cpu += CpuMs() - t;
    TakeWritten(fd, out);
    delscreen(screen);
    std::fclose(sink);
    std::fclose(input);
    f.bytes = static_cast<double>(out.size());
    f.cpuMs = cpu;
    return f;
}

// Fixed-size record for the pipe: a std::string's pointer would mean nothing in the other process.
// Both ends run the same program, so the layout agrees.
struct Wire {
    char name[48];
    double bytes, cpuMs;
    int frames, inexactFrames;
    long inexactCells, paletteCells;
};

}  // namespace

std::vector<PeerFigures> RunPeers(const ReplaySetup& setup, std::string& error) {
    std::vector<PeerFigures> result;
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe";
        return result;
    }
    // The locale, the environment and the loaded machine change only in the child, leaving the
    // caller's state as it was. The child leaves through _exit so that it doesn't flush stdio
    // buffers copied from the parent or run its exit handlers.
    const pid_t pid = fork();
    if (pid < 0) {
        error = "fork";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        std::setlocale(LC_ALL, "C.UTF-8");
        std::vector<Snapshot> frames;
        if (!SnapshotPresents(setup, false, frames)) _exit(1);
        const PeerFigures all[] = {
            Ours(frames, ColourDepth::Direct, "this renderer, 24-bit"),
            Curses(frames, true, "ncursesw, xterm-direct"),
            Ours(frames, ColourDepth::Xterm256, "this renderer, 256 colours"),
            Curses(frames, false, "ncursesw, xterm-256color"),
        };
        for (const PeerFigures& f : all) {
            Wire w{};
            std::snprintf(w.name, sizeof w.name, "%s", f.name.c_str());
            w.bytes = f.bytes;
            w.cpuMs = f.cpuMs;
            w.frames = f.frames;
            w.inexactFrames = f.inexactFrames;
            w.inexactCells = f.inexactCells;
            w.paletteCells = f.paletteCells;
            if (write(fds[1], &w, sizeof w) != static_cast<ssize_t>(sizeof w)) _exit(1);
        }
        _exit(0);
    }
    // While the parent held this end open, the read loop would never see end of file.
    close(fds[1]);
    Wire w;
    while (read(fds[0], &w, sizeof w) == static_cast<ssize_t>(sizeof w)) {
        PeerFigures f;
        f.name = w.name;
        f.bytes = w.bytes;
        f.cpuMs = w.cpuMs;
        f.frames = w.frames;
        f.inexactFrames = w.inexactFrames;
        f.inexactCells = w.inexactCells;
        f.paletteCells = w.paletteCells;
        result.push_back(f);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // On failure the records that did arrive are still returned along with the error.
    if (result.size() != 4) error = "the peer run ended early";
    return result;
}
