/*
 * Replays snapshots of the machine through a byte-saving encoder and through the renderer, and
 * counts the bytes each frame takes. The encoder turns the machine's cells into looks, compares
 * them with its model of the terminal, encodes the differences in two orders and keeps the
 * shorter. The bytes then go to libvterm, whose screen is compared with the machine. Each frame
 * builds on what the earlier ones left, and the machine must be loaded before it is encoded. All
 * of it runs in a forked child that returns its figures through a pipe.
 */
#include "bench/floor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "bench/vt_screen.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "vt/render.h"

using pc::TheMachine;

namespace {

constexpr int kRows = pc::kRows;
constexpr int kColumns = pc::kColumns;
constexpr uint32_t kAny = 0xFF000000u;      // a colour the cell does not show
constexpr uint32_t kUnknown = 0xFE000000u;  // a colour the terminal's cell is not known to have

// A cell: a code page 437 glyph and its two colours.
struct Look {
    uint8_t glyph;
    uint32_t fg, bg;
};

// Only the wanted side may be open: kAny fits even a colour that is not known, while a real colour
// does not fit kUnknown and so gets sent.
bool Fits(uint32_t wanted, uint32_t shown) { return wanted == kAny || wanted == shown; }
bool Same(const Look& wanted, const Look& shown) {
    return wanted.glyph == shown.glyph && Fits(wanted.fg, shown.fg) && Fits(wanted.bg, shown.bg);
}

bool BlinkVisible(int64_t at) { return at < 0 || (at / pc::kBlinkPhaseMs) % 2 == 0; }

// How a cell of the machine looks on the VGA, in 24-bit colour: a blank, NUL,
// 0xFF, a glyph in its own background's colour or one blinking in its off
// phase show only their background; a full block only its foreground.
Look WantedLook(const pc::Cell& cell, int64_t at) {
    const uint8_t a = cell.attribute;
    const bool blinkOn = TheMachine.blinkEnabled;
    const uint32_t fg = pc::TextColourRgb(a & 0x0F);
    // With blinking enabled, bit 7 blinks and three bits are left for the background: 0x9F is
    // colour 15 on colour 1, blinking. Without it, the same byte is colour 15 on colour 9.
    const uint32_t bg = pc::TextColourRgb(blinkOn ? (a >> 4) & 0x07 : (a >> 4) & 0x0F);
    uint8_t g = cell.character;
    // The invisible cases all become one blank with an open foreground, so a change between them
    // on the same background costs no bytes.
    if (g == 0x00 || g == 0xFF || fg == bg || (blinkOn && (a & 0x80) && !BlinkVisible(at))) g = ' ';
    if (g == ' ') return {' ', kAny, bg};
    if (g == 0xDB) return {g, fg, kAny};
    return {g, fg, bg};
}

bool CursorVisible(const pc::Machine& m) {
    return !(m.cursorStart & pc::kCursorOffBit) && (m.cursorStart & 0x1F) <= (m.cursorEnd & 0x1F);
}

// 1 is the default and is left out: Csi(1, 'C') takes three bytes, Csi(12, 'C') five.
std::string Csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    return s + final;
}

std::string Glyph(uint8_t code) {
    const Utf8Glyph& g = Cp437Utf8(code);
    return std::string(g.bytes, g.bytes + g.length);
}

std::string Rgb(uint32_t c) {
    return std::to_string((c >> 16) & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" + std::to_string(c & 0xFF);
}

// What the encoder knows of an 80 x 25 terminal.
struct Terminal {
    Look shown[kRows][kColumns];
    uint32_t fg = kUnknown, bg = kUnknown;
    int x = 0, y = 0;  // the cursor, 1-based; 0 when not known
    int cursorOn = -1;
    bool cleared = false;
};

}  // namespace

class FloorEncoder::Impl {
public:
    explicit Impl(bool repeat) : repeat_(repeat) {}

    // The frame that brings the terminal from what it shows to the machine.
    std::string Frame(int64_t at) {
        const pc::Machine& m = TheMachine;
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kColumns; ++col) wanted_[row][col] = WantedLook(m.cells[row][col], at);
        std::string start;
        // The erase leaves blanks on black, so cells wanted as black blanks need nothing further.
        // Their foreground stays unknown, which a blank does not mind.
        if (!t_.cleared) {
            // Black everywhere, in one erase.
            start = "\x1b[48;2;0;0;0m\x1b[2J";
            t_.bg = 0;
            for (auto& row : t_.shown)
                for (Look& l : row) l = {' ', kUnknown, 0};
            t_.cleared = true;
        }
        // Both orders start from the same knowledge of the terminal. Afterwards t_ must match the
        // bytes returned: it stays as the colour order left it when that is shorter, and
        // otherwise, ties included, takes the screen order's state.
        const Terminal before = t_;
        std::string inOrder = start;
        ScreenOrder(inOrder);
        Cursor(inOrder, m);
        const Terminal afterInOrder = t_;
        t_ = before;
        std::string byColour = start;
        ColourOrder(byColour);
        Cursor(byColour, m);
        if (byColour.size() < inOrder.size()) return byColour;
        t_ = afterInOrder;
        return inOrder;
    }

private:
    bool Needs(int row, int col) const { return !Same(wanted_[row][col], t_.shown[row][col]); }

    void ScreenOrder(std::string& out) {
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kColumns; ++col) {
                if (!Needs(row, col)) continue;
                // The next cell to write, for a colour this one does not show.
                const Look* next = nullptr;
                for (int r = row, c = col + 1; r < kRows && !next; ++c) {
                    if (c == kColumns) {
                        // The loop's own ++c then makes this column 0 of the next row.
                        c = -1;
                        ++r;
                        continue;
                    }
                    if (Needs(r, c)) next = &wanted_[r][c];
                }
                Paint(out, row, col, next);
            }
    }

    // The first cell still to write sets the colours; every later one that
    // shows in them follows; again until none is left.
    void ColourOrder(std::string& out) {
        // Each round paints at least the first cell still wrong, and a painted cell matches from
        // then on, so the search need not go back and ends after the last row.
        for (int row = 0, col = 0;;) {
            while (row < kRows && !Needs(row, col))
                if (++col == kColumns) {
                    col = 0;
                    ++row;
                }
            if (row == kRows) return;
            Paint(out, row, col, nullptr);
            for (int r = row; r < kRows; ++r)
                for (int c = r == row ? col + 1 : 0; c < kColumns; ++c) {
                    // Cells taken here fit the current colours, so Paint sends no colour for them
                    // and the colours hold for the whole sweep.
                    const Look& l = wanted_[r][c];
                    if (Needs(r, c) && Fits(l.fg, t_.fg) && Fits(l.bg, t_.bg)) Paint(out, r, c, nullptr);
                }
        }
    }

    void Paint(std::string& out, int row, int col, const Look* next) {
        const Look& w = wanted_[row][col];
        // The move may rewrite cells in the present colours, so it has to go out before they
        // change.
        MoveTo(out, col + 1, row + 1);
        uint32_t fg = w.fg != kAny && w.fg != t_.fg ? w.fg : kAny;
        uint32_t bg = w.bg != kAny && w.bg != t_.bg ? w.bg : kAny;
        // A colour this cell does not show goes out now for the next cell,
        // when that saves it a sequence of its own.
        if ((fg != kAny || bg != kAny) && next) {
            // Example: a blank on new blue before a yellow letter on blue. The blank needs only
            // the background, but yellow joins its sequence: one ';' more in place of another ESC
            // [ and m, two bytes saved. It is done only if the next cell then needs no colour of
            // its own.
            const uint32_t penFg = fg != kAny ? fg : t_.fg;
            const uint32_t penBg = bg != kAny ? bg : t_.bg;
            if (w.fg == kAny && next->fg != kAny && next->fg != penFg && Fits(next->bg, penBg)) fg = next->fg;
            if (w.bg == kAny && next->bg != kAny && next->bg != penBg && Fits(next->fg, penFg)) bg = next->bg;
        }
        if (fg != kAny || bg != kAny) {
            out += "\x1b[";
            if (fg != kAny) out += "38;2;" + Rgb(fg);
            if (fg != kAny && bg != kAny) out += ';';
            if (bg != kAny) out += "48;2;" + Rgb(bg);
            out += 'm';
            if (fg != kAny) t_.fg = fg;
            if (bg != kAny) t_.bg = bg;
        }
        out += Glyph(w.glyph);
        t_.shown[row][col] = {w.glyph, t_.fg, t_.bg};
        t_.x = col + 1 < kColumns ? col + 2 : 0;  // the last column keeps the cursor where the terminal likes
        if (!repeat_) return;
        // The run may pass over cells that are right already, as long as the repeated glyph leaves
        // them right, but it ends at the last one that needs writing.
        int last = col;
        for (int c = col + 1; c < kColumns; ++c) {
            const Look& l = wanted_[row][c];
            if (l.glyph != w.glyph || !Fits(l.fg, t_.fg) || !Fits(l.bg, t_.bg)) break;
            if (Needs(row, c)) last = c;
        }
        const int n = last - col;
        // REP must be strictly shorter than the glyphs it replaces: for five more letters it takes
        // 4 bytes against 5, for three 4 against 3, so those are written singly. With a three-byte
        // glyph two more are enough, 4 against 6.
        const std::string rep = Csi(n, 'b');
        if (n == 0 || rep.size() >= static_cast<size_t>(n) * Glyph(w.glyph).size()) return;
        out += rep;
        for (int c = col + 1; c <= last; ++c) t_.shown[row][c] = {w.glyph, t_.fg, t_.bg};
        t_.x = last + 1 < kColumns ? last + 2 : 0;
    }

    // Whether the cells of row y from column `from` up to x look as wanted
    // when written again in the current colours.
    bool Rewritable(int from, int x, int y) const {
        for (int c = from; c < x; ++c) {
            const Look& l = wanted_[y - 1][c - 1];
            if (!Fits(l.fg, t_.fg) || !Fits(l.bg, t_.bg)) return false;
        }
        return true;
    }

    int RewriteBytes(int from, int x, int y) const {
        int n = 0;
        for (int c = from; c < x; ++c) n += static_cast<int>(Glyph(wanted_[y - 1][c - 1].glyph).size());
        return n;
    }

    struct Way {
        std::string move;
        int rewriteFrom = 0;  // then the cells from this column to the target written again
        int bytes = 1 << 30;
    };

    // Only a strictly shorter way replaces the best, so among equals the first offered stays; the
    // starting 1 << 30 lets the first one in.
    void Consider(Way& best, const std::string& move, int rewriteFrom, int rewrite) const {
        const int bytes = static_cast<int>(move.size()) + rewrite;
        if (bytes < best.bytes) best = {move, rewriteFrom, bytes};
    }

    // Along row y from column `from` (0: not known) to x, after `prefix`.
    void Along(Way& best, const std::string& prefix, int from, int x, int y) const {
        // An absolute column works even when the present one is not known.
        Consider(best, prefix + (x == 1 ? std::string("\x1b[G") : "\x1b[" + std::to_string(x) + "G"), 0, 0);
        if (from == 0) return;
        if (from == x) Consider(best, prefix, 0, 0);
        if (x > from) {
            Consider(best, prefix + Csi(x - from, 'C'), 0, 0);
            // Two letters to the right cost 2 bytes written again, against 4 for CUF. The colours
            // do not change on the way, so each cell passed must fit them.
            if (Rewritable(from, x, y)) Consider(best, prefix, from, RewriteBytes(from, x, y));
        }
        if (x < from) {
            // Backspaces beat CUB up to three columns, 3 bytes against 4, and tie with it at four.
            Consider(best, prefix + std::string(static_cast<size_t>(from - x), '\b'), 0, 0);
            Consider(best, prefix + Csi(from - x, 'D'), 0, 0);
        }
    }

    static std::string Times(const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }

    void MoveTo(std::string& out, int x, int y) {
        if (t_.x == x && t_.y == y) return;
        Way best;
        // CUP leaves out what is 1: ESC [ H for the corner, ESC [ 3 H for the start of row 3, ESC
        // [ ; 7 H for column 7 of row 1. It needs no known position, so there is a way in every
        // case.
        std::string cup = "\x1b[";
        if (y != 1 || x != 1) cup += y == 1 ? "" : std::to_string(y);
        if (x != 1) cup += ";" + std::to_string(x);
        Consider(best, cup + "H", 0, 0);
        if (t_.y > 0) {
            // Relative moves need only the row to be known; Along deals with an unknown column.
            // Line feeds and reverse indexes end on a row of the screen, so they do not scroll it.
            const int dy = y - t_.y;
            // The column kept.
            std::vector<std::string> keep;
            if (dy == 0) keep.push_back("");
            if (dy > 0) keep.push_back(std::string(static_cast<size_t>(dy), '\n')), keep.push_back(Csi(dy, 'B'));
            if (dy < 0) keep.push_back(Times("\x1bM", -dy)), keep.push_back(Csi(-dy, 'A'));
            if (dy != 0) keep.push_back(y == 1 ? std::string("\x1b[d") : "\x1b[" + std::to_string(y) + "d");
            for (const std::string& v : keep) Along(best, v, t_.x, x, y);
            // To the first column.
            std::vector<std::string> first;
            // A return makes the column known again: from an unknown column in row 5 to the start
            // of row 6, CR LF takes 2 bytes and CUP 4.
            if (dy == 0) first.push_back("\r");
            if (dy > 0) first.push_back("\r" + std::string(static_cast<size_t>(dy), '\n')), first.push_back(Csi(dy, 'E'));
            if (dy < 0) first.push_back("\r" + Times("\x1bM", -dy)), first.push_back(Csi(-dy, 'F'));
            for (const std::string& v : first) Along(best, v, 1, x, y);
        }
        out += best.move;
        // The rewritten glyphs carry the cursor to x by themselves. They come from the wanted
        // frame, so a cell that still needed writing is settled on the way.
        if (best.rewriteFrom > 0) {
            for (int c = best.rewriteFrom; c < x; ++c) {
                const Look& l = wanted_[y - 1][c - 1];
                out += Glyph(l.glyph);
                t_.shown[y - 1][c - 1] = {l.glyph, t_.fg, t_.bg};
            }
        }
        t_.x = x;
        t_.y = y;
    }

    // Runs after the cells, since painting moves the cursor. A hidden cursor is not placed, and on
    // or off goes out only when it differs from what the terminal has.
    void Cursor(std::string& out, const pc::Machine& m) {
        if (!CursorVisible(m)) {
            if (t_.cursorOn != 0) out += "\x1b[?25l";
            t_.cursorOn = 0;
            return;
        }
        MoveTo(out, m.cursorColumn, m.cursorRow);
        if (t_.cursorOn != 1) out += "\x1b[?25h";
        t_.cursorOn = 1;
    }

    bool repeat_;
    Terminal t_;
    Look wanted_[kRows][kColumns];
};

FloorEncoder::FloorEncoder(bool repeat) : impl_(std::make_unique<Impl>(repeat)) {}
FloorEncoder::~FloorEncoder() = default;
std::string FloorEncoder::Frame(int64_t at) { return impl_->Frame(at); }

namespace {

// Whether libvterm shows the machine: every cell's glyph and the colours it
// shows, and the cursor where the machine has it when it is on.
bool Shows(const VtScreen& vt, const pc::Machine& m, int64_t at) {
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const Look w = WantedLook(m.cells[y][x], at);
            const VtScreenCell c = vt.Cell(x, y);
            // Judged from what libvterm holds, not from the encoder's own model. Where a blank is
            // wanted, another glyph drawn in its background's colour passes as one.
            const bool glyphOk = c.glyph == Cp437ToUnicode(w.glyph) || (w.glyph == ' ' && c.fg == c.bg);
            if (!glyphOk || !Fits(w.fg, c.fg) || !Fits(w.bg, c.bg)) return false;
        }
    // The place of a hidden cursor is not compared. Below, libvterm counts from 0 and the machine
    // from 1.
    if (!CursorVisible(m)) return true;
    int cx = 0, cy = 0;
    vt.Cursor(cx, cy);
    return cx == m.cursorColumn - 1 && cy == m.cursorRow - 1;
}

void DrawFloor(const std::vector<Snapshot>& frames, bool repeat, std::vector<uint32_t>& bytes, int& inexact) {
    VtScreen vt(kColumns, kRows);
    FloorEncoder encoder(repeat);
    // One screen and one encoder serve all frames, so a cell drawn wrong stays visible to later
    // checks until it is redrawn. The machine is loaded first because Frame reads it from
    // TheMachine.
    for (const Snapshot& s : frames) {
        pc::LoadMachine(s.machine);
        const std::string frame = encoder.Frame(s.at);
        vt.Feed(frame);
        bytes.push_back(static_cast<uint32_t>(frame.size()));
        if (!Shows(vt, s.machine, s.at)) ++inexact;
    }
}

void DrawOurs(const std::vector<Snapshot>& frames, bool markers, GlyphRepeat repeat, std::vector<uint32_t>& bytes,
              int& inexact) {
    VtScreen vt(kColumns, kRows);
    static char buffer[kRenderBufferBytes];
    RenderTerminal terminal;
    terminal.synchronizedUpdate = markers;
    terminal.repeat = repeat;
    RenderReset(terminal);
    // The renderer's opening bytes reach the screen but are not counted in any frame.
    vt.Feed(buffer, RenderEnter(buffer, sizeof buffer));
    for (const Snapshot& s : frames) {
        pc::LoadMachine(s.machine);
        uint32_t n = 0;
        // One frame can take several buffers; the bytes are summed until nothing is pending, and
        // only then is the screen checked.
        do {
            const size_t k = RenderFrame(s.at, buffer, sizeof buffer);
            vt.Feed(buffer, k);
            n += static_cast<uint32_t>(k);
        } while (RenderPending());
        bytes.push_back(n);
        if (!Shows(vt, s.machine, s.at)) ++inexact;
    }
}

}  // namespace

const char* FloorColumnName(int column) {
    switch (column) {
        case kFloorPlain:
            return "floor";
        case kFloorRepeat:
            return "floor with REP";
        case kOursMarkers:
            return "this renderer, mode 2026";
        case kOursPlain:
            return "this renderer";
        case kOursRepeat:
            return "this renderer with REP";
    }
    return "";
}

bool RunFloor(const ReplaySetup& setup, FloorRun& run, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe";
        return false;
    }
    // The child loads one machine after another into global state; in a process of its own that
    // leaves the caller's untouched.
    const pid_t pid = fork();
    if (pid < 0) {
        error = "fork";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        std::setlocale(LC_ALL, "C.UTF-8");
        std::vector<Snapshot> frames;
        if (!SnapshotPresents(setup, true, frames)) _exit(1);
        FloorRun r;
        DrawFloor(frames, false, r.bytes[kFloorPlain], r.inexactFrames[kFloorPlain]);
        DrawFloor(frames, true, r.bytes[kFloorRepeat], r.inexactFrames[kFloorRepeat]);
        DrawOurs(frames, true, GlyphRepeat::None, r.bytes[kOursMarkers], r.inexactFrames[kOursMarkers]);
        DrawOurs(frames, false, GlyphRepeat::None, r.bytes[kOursPlain], r.inexactFrames[kOursPlain]);
        DrawOurs(frames, false, GlyphRepeat::All, r.bytes[kOursRepeat], r.inexactFrames[kOursRepeat]);
        // The order on the pipe is the frame count, then for each encoding its byte counts and its
        // number of inexact frames; the reading loop below must follow it.
        const uint64_t count = frames.size();
        bool ok = WriteAll(fds[1], &count, sizeof count);
        for (int c = 0; c < kFloorColumns && ok; ++c)
            ok = WriteAll(fds[1], r.bytes[c].data(), count * sizeof(uint32_t)) &&
                 WriteAll(fds[1], &r.inexactFrames[c], sizeof(int));
        // _exit, so that output buffered before the fork is not written twice.
        _exit(ok ? 0 : 1);
    }
    // With this end still open here, a child that ended early would leave the read waiting for
    // ever.
    close(fds[1]);
    uint64_t count = 0;
    // The limit is checked before the count sizes the vectors.
    bool ok = ReadAll(fds[0], &count, sizeof count) && count < (1u << 20);
    for (int c = 0; c < kFloorColumns && ok; ++c) {
        run.bytes[c].resize(count);
        ok = ReadAll(fds[0], run.bytes[c].data(), count * sizeof(uint32_t)) &&
             ReadAll(fds[0], &run.inexactFrames[c], sizeof(int));
    }
    // Closed before the wait, so that a child still writing fails instead of blocking both sides.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) error = "the floor run ended early";
    return ok;
}
