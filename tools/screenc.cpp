// screenc: compiles the pictures in screens/art/*.txt into the stored ANSI
// lines of screens/stored_screens.cpp.
//
//   screenc REPO                 writes REPO/screens/stored_screens.cpp
//   screenc REPO --check         exits 1 when that file is not what the art gives
//   screenc REPO --json DIR      also writes DIR/<art>.json, a screen for
//                                tovaskel-apply-sim --initial (a preview)
//
// An art file is a grid of glyphs (UTF-8, every character one cell of code
// page 437) and a grid of colour letters, row by row:
//
//   name TitleScreen         the array it becomes
//   layout stream            one stream cut into lines joined by ESC[s/ESC[u,
//                            or "rows": one screen row per stored line
//   lines 30                 how many stored lines
//   join 21 53               (rows only) row 21 goes on in a line of its own
//                            from column 53, reached with ESC[A ESC[52C
//   colour B 9 1             letter B: foreground 9 on background 1
//    3|glyphs of row 3, from column 1
//    3:colour letters of row 3, one under each glyph
//
// A blank glyph with "." (or no letter) under it is a cell the screen leaves
// as the clear left it. Lines starting with "#" are comments.
//
// The compiler picks the shortest escape sequences from the small set the
// program's interpreter is given (see kSgrCodes and the movements below),
// draws the result again with a strict model of that interpreter and refuses
// anything that does not come out exactly as the grid says.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

constexpr int kColumns = pc::kColumns;
constexpr int kRows = pc::kRows;
constexpr int kMaxLine = 100;      // characters in a stored line
constexpr int kMaxSequence = 10;   // characters from ESC to the final character
constexpr int kMaxRight = 52;      // the largest ESC[nC
constexpr int kFirstJumpRow = 2;   // ESC[r;1H reaches rows 2..17
constexpr int kLastJumpRow = 17;
constexpr int kSgrCodes[] = {0, 1, 30, 31, 32, 33, 34, 37, 40, 44, 47};
constexpr int kMaxSgrCodes = 3;
const char* const kArtFiles[] = {"title", "form", "closing", "received"};

const std::string kEsc = "\x1B";

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "screenc: %s\n", message.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------
// The art

struct ArtCell {
    bool drawn = false;  // false: left as the clear left it
    uint8_t glyph = ' ';
    int fg = 0, bg = 0;
};

struct Art {
    std::string file, name;
    bool stream = true;
    int lines = 0;
    int joinRow = 0, joinColumn = 0;
    std::map<char, std::array<int, 2>> legend;
    ArtCell cells[kRows + 1][kColumns + 1];  // [row][column], 1-based
};

std::vector<uint32_t> Utf8Characters(const std::string& s, const std::string& where) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint32_t u;
        const int length = DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, u);
        if (length == 0) Die(where + ": not UTF-8");
        out.push_back(u);
        i += static_cast<size_t>(length);
    }
    return out;
}

Art ReadArt(const std::string& path) {
    std::ifstream in(path);
    if (!in) Die("cannot read " + path);
    Art art;
    art.file = path;
    std::map<int, std::vector<uint32_t>> glyphRows;
    std::map<int, std::string> colourRows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t mark = line.find_first_of("|:");
        const std::string head = line.substr(0, mark);
        bool gridLine = mark != std::string::npos && !head.empty() &&
                        head.find_first_not_of(" 0123456789") == std::string::npos;
        if (gridLine) {
            const int row = std::atoi(head.c_str());
            if (row < 1 || row > kRows) Die(where + ": row " + std::to_string(row) + " is off the screen");
            const std::string body = line.substr(mark + 1);
            if (line[mark] == '|') {
                if (glyphRows.count(row)) Die(where + ": glyphs of row " + std::to_string(row) + " given twice");
                glyphRows[row] = Utf8Characters(body, where);
            } else {
                if (colourRows.count(row)) Die(where + ": colours of row " + std::to_string(row) + " given twice");
                colourRows[row] = body;
            }
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name") {
            words >> art.name;
        } else if (key == "layout") {
            std::string v;
            words >> v;
            if (v != "stream" && v != "rows") Die(where + ": layout is stream or rows");
            art.stream = v == "stream";
        } else if (key == "lines") {
            words >> art.lines;
        } else if (key == "join") {
            words >> art.joinRow >> art.joinColumn;
        } else if (key == "colour") {
            std::string letter;
            int fg = -1, bg = -1;
            words >> letter >> fg >> bg;
            if (letter.size() != 1 || letter == "." || letter == " " || fg < 0 || fg > 15 || bg < 0 || bg > 7)
                Die(where + ": colour LETTER FOREGROUND(0-15) BACKGROUND(0-7)");
            art.legend[letter[0]] = {fg, bg};
        } else {
            Die(where + ": what is \"" + key + "\"?");
        }
    }
    if (art.name.empty() || art.lines <= 0) Die(path + ": needs a name and a count of lines");
    for (int row = 1; row <= kRows; ++row) {
        const std::vector<uint32_t>& glyphs = glyphRows[row];
        const std::string& colours = colourRows[row];
        const std::string where = path + ": row " + std::to_string(row);
        const int width = static_cast<int>(std::max(glyphs.size(), colours.size()));
        if (width > kColumns) Die(where + " is wider than the screen");
        for (int column = 1; column <= width; ++column) {
            const uint32_t u = column <= static_cast<int>(glyphs.size()) ? glyphs[column - 1] : ' ';
            const char letter = column <= static_cast<int>(colours.size()) ? colours[column - 1] : '.';
            const std::string at = where + ", column " + std::to_string(column);
            const int code = UnicodeToCp437(u);
            if (code <= 0 || code == 0x7F) {
                char name[16];
                std::snprintf(name, sizeof name, "U+%04X", u);
                Die(at + ": " + name + " is no glyph of code page 437");
            }
            ArtCell& cell = art.cells[row][column];
            cell.glyph = static_cast<uint8_t>(code);
            if (letter == '.' || letter == ' ') {
                if (code != ' ') Die(at + ": a glyph needs a colour letter under it");
                continue;
            }
            auto it = art.legend.find(letter);
            if (it == art.legend.end()) Die(at + ": colour letter '" + std::string(1, letter) + "' is not defined");
            cell.drawn = true;
            cell.fg = it->second[0];
            cell.bg = it->second[1];
        }
    }
    return art;
}

// ---------------------------------------------------------------------------
// Colour states and the shortest ways between them

// An interpreter colour state: the attribute (blink never used) and the
// bright flag that forces bit 3 after every code.
constexpr int kStates = 256;       // attribute 0..127, bit 7 the bright flag
constexpr int kUnknown = kStates;  // foreground and bright flag unknown, black background
constexpr int kAllStates = kStates + 1;
constexpr int kInfinite = 1 << 28;

int Attr(int state) { return state & 0x7F; }
bool Bright(int state) { return state & 0x80; }
int MakeState(int attr, bool bright) { return (attr & 0x7F) | (bright ? 0x80 : 0); }

int ApplySgr(int state, const std::vector<int>& codes) {
    int attr = Attr(state);
    bool bright = Bright(state);
    for (int v : codes) {
        if (v == 0) {
            attr = 0x07;
            bright = false;
        } else if (v == 1) {
            bright = true;
        } else if (v >= 30 && v <= 37) {
            attr = (attr & 0x70) | pc::PcColourOfAnsi(v - 30);
        } else if (v >= 40 && v <= 47) {
            attr = (attr & 0x0F) | (pc::PcColourOfAnsi(v - 40) << 4);
        }
        if (bright) attr |= 0x08;
    }
    return MakeState(attr, bright);
}

struct Sgr {
    std::string text;
    std::vector<int> codes;
};

std::vector<Sgr> AllSgr() {
    std::vector<Sgr> all;
    std::vector<int> codes;
    auto add = [&]() {
        std::string t = kEsc + "[";
        for (size_t i = 0; i < codes.size(); ++i) t += (i ? ";" : "") + std::to_string(codes[i]);
        t += "m";
        if (static_cast<int>(t.size()) <= kMaxSequence) all.push_back({t, codes});
    };
    for (int a : kSgrCodes) {
        codes = {a};
        add();
        for (int b : kSgrCodes) {
            codes = {a, b};
            add();
            for (int c : kSgrCodes) {
                codes = {a, b, c};
                add();
            }
        }
    }
    return all;
}

// The result of a sequence from the unknown state, or -1 when it depends on
// what was unknown.
int ApplyFromUnknown(const std::vector<int>& codes) {
    int result = -1;
    for (int fg = 0; fg < 16; ++fg)
        for (int bright = 0; bright < 2; ++bright) {
            const int r = ApplySgr(MakeState(fg, bright), codes);
            if (result >= 0 && r != result) return -1;
            result = r;
        }
    return result;
}

// Shortest chains of SGR sequences between every pair of states.
struct SgrTable {
    std::vector<Sgr> sequences;
    int cost[kAllStates][kStates];
    int lastSequence[kAllStates][kStates];  // the last sequence on the cheapest way
    int beforeLast[kAllStates][kStates];    // the state before it

    void Build() {
        sequences = AllSgr();
        const size_t count = sequences.size();
        std::vector<int> next(kStates * count);
        for (int s = 0; s < kStates; ++s)
            for (size_t i = 0; i < count; ++i) next[s * count + i] = ApplySgr(s, sequences[i].codes);
        for (int from = 0; from < kAllStates; ++from) {
            // Dijkstra over single sequences; a few hundred states, done once.
            int* dist = cost[from];
            std::vector<bool> done(kStates, false);
            for (int s = 0; s < kStates; ++s) dist[s] = kInfinite, lastSequence[from][s] = -1;
            for (size_t i = 0; i < sequences.size(); ++i) {
                const std::vector<int>& codes = sequences[i].codes;
                const int to = from == kUnknown ? ApplyFromUnknown(codes) : ApplySgr(from, codes);
                const int c = static_cast<int>(sequences[i].text.size());
                if (to >= 0 && c < dist[to]) {
                    dist[to] = c;
                    lastSequence[from][to] = static_cast<int>(i);
                    beforeLast[from][to] = from;
                }
            }
            if (from < kStates) dist[from] = 0;
            for (;;) {
                int u = -1;
                for (int s = 0; s < kStates; ++s)
                    if (!done[s] && dist[s] < kInfinite && (u < 0 || dist[s] < dist[u])) u = s;
                if (u < 0) break;
                done[u] = true;
                for (size_t i = 0; i < count; ++i) {
                    const int to = next[u * count + i];
                    const int c = dist[u] + static_cast<int>(sequences[i].text.size());
                    if (c < dist[to]) {
                        dist[to] = c;
                        lastSequence[from][to] = static_cast<int>(i);
                        beforeLast[from][to] = u;
                    }
                }
            }
        }
    }
    // Appends the sequences that lead from one state to another.
    void Path(int from, int to, std::vector<std::string>& out) const {
        std::vector<std::string> reversed;
        for (int s = to; s != from;) {
            if (cost[from][s] >= kInfinite || lastSequence[from][s] < 0) Die("internal: no way between colour states");
            reversed.push_back(sequences[lastSequence[from][s]].text);
            const int before = beforeLast[from][s];
            if (before == from) break;
            s = before;
        }
        out.insert(out.end(), reversed.rbegin(), reversed.rend());
    }
};

SgrTable* Sgrs;

// ---------------------------------------------------------------------------
// Compiling

bool Accepts(const ArtCell& cell, int state) {
    // The unknown state knows only its black background.
    const int attr = state == kUnknown ? -1 : Attr(state);
    if (!cell.drawn) return state == kUnknown || (attr >> 4) == 0;
    if (cell.glyph == ' ') return state == kUnknown ? cell.bg == 0 : (attr >> 4) == cell.bg;
    if (state == kUnknown) return false;
    if (cell.glyph == 0xDB) return (attr & 15) == cell.fg;  // a full block shows no background
    return (attr & 15) == cell.fg && (attr >> 4) == cell.bg;
}

std::string Right(int n) { return kEsc + "[" + std::to_string(n) + "C"; }

// One run of cells of a row, drawn from a known cursor position.
struct Segment {
    int row = 0, first = 1, last = 0;  // columns first..last are drawn (last < first: none)
    std::vector<std::string> prefix;   // what reaches the segment's start
    // The search's tables, per position (column - first) and state: the
    // cheapest cost, the state before, and how the step came: 0 a cell
    // written, k > 0 ESC[kC over k untouched cells.
    std::vector<std::array<int, kAllStates>> cost, before, step;
};

// The cheapest drawing of the segment for every state it can end in, given
// the cheapest cost of each state it can start in.
std::array<int, kAllStates> Search(const Art& art, Segment& seg, const std::array<int, kAllStates>& start) {
    const int n = seg.last - seg.first + 2;  // positions for columns first..last+1
    std::array<int, kAllStates> none;
    none.fill(kInfinite);
    seg.cost.assign(n, none);
    seg.before.assign(n, none);
    seg.step.assign(n, none);
    int prefixCost = 0;
    for (const std::string& t : seg.prefix) prefixCost += static_cast<int>(t.size());
    for (int s = 0; s < kAllStates; ++s)
        if (start[s] < kInfinite) seg.cost[0][s] = start[s] + prefixCost;
    auto relax = [&](int pos, int s, int c, int fromS, int how) {
        if (c < seg.cost[pos][s]) {
            seg.cost[pos][s] = c;
            seg.before[pos][s] = fromS;
            seg.step[pos][s] = how;
        }
    };
    for (int pos = 0; pos + 1 < n; ++pos) {
        const ArtCell& cell = art.cells[seg.row][seg.first + pos];
        for (int s = 0; s < kAllStates; ++s) {
            const int here = seg.cost[pos][s];
            if (here >= kInfinite) continue;
            // Write this cell, changing colours first if it needs that.
            for (int t = 0; t < kAllStates; ++t) {
                if (!Accepts(cell, t)) continue;
                const int change = t == s ? 0 : t == kUnknown ? kInfinite : Sgrs->cost[s][t];
                if (change < kInfinite) relax(pos + 1, t, here + change + 1, s, 0);
            }
            // Or step over a run of untouched cells.
            for (int k = 1; k <= kMaxRight && pos + k < n; ++k) {
                if (art.cells[seg.row][seg.first + pos + k - 1].drawn) break;
                relax(pos + k, s, here + static_cast<int>(Right(k).size()), s, k);
            }
        }
    }
    return seg.cost[n - 1];
}

// Appends the segment's tokens for the drawing that ends in state `end`;
// returns the state it starts in.
int Trace(const Art& art, const Segment& seg, int end, std::vector<std::string>& out) {
    std::vector<std::string> reversed;
    int pos = seg.last - seg.first + 1, s = end;
    while (pos > 0) {
        const int fromS = seg.before[pos][s], how = seg.step[pos][s];
        if (how == 0) {
            reversed.push_back(std::string(1, static_cast<char>(art.cells[seg.row][seg.first + pos - 1].glyph)));
            std::vector<std::string> sgr;
            if (fromS != s) Sgrs->Path(fromS, s, sgr);
            reversed.insert(reversed.end(), sgr.rbegin(), sgr.rend());
            --pos;
        } else {
            reversed.push_back(Right(how));
            pos -= how;
        }
        s = fromS;
    }
    out.insert(out.end(), seg.prefix.begin(), seg.prefix.end());
    out.insert(out.end(), reversed.rbegin(), reversed.rend());
    return s;
}

int LastDrawn(const Art& art, int row) {
    for (int column = kColumns; column >= 1; --column)
        if (art.cells[row][column].drawn) return column;
    return 0;
}

std::string Jump(int row) { return kEsc + "[" + std::to_string(row) + ";1H"; }

// Cuts a stream of tokens into `count` lines of about equal length, every line
// but the first starting with ESC[u and every line but the last ending with ESC[s.
std::vector<std::string> CutStream(const std::vector<std::string>& tokens, int count, const std::string& file) {
    const std::string save = kEsc + "[s", restore = kEsc + "[u";
    int total = 0;
    for (const std::string& t : tokens) total += static_cast<int>(t.size());
    std::vector<std::string> lines;
    size_t next = 0;
    int done = 0;
    for (int k = 1; k <= count; ++k) {
        const int room = kMaxLine - (k > 1 ? 3 : 0) - (k < count ? 3 : 0);
        const int target = static_cast<int>(static_cast<long>(total) * k / count);
        std::string body;
        while (next < tokens.size()) {
            const int len = static_cast<int>(tokens[next].size());
            if (static_cast<int>(body.size()) + len > room) break;
            // Each line takes about its share: a token goes in when that
            // overshoots the share by less than leaving it out falls short.
            if (k < count && done + len - target > target - done) break;
            body += tokens[next++];
            done += len;
        }
        lines.push_back((k > 1 ? restore : "") + body + (k < count ? save : ""));
    }
    if (next != tokens.size()) Die(file + ": the picture does not fit in " + std::to_string(count) + " lines");
    return lines;
}

std::vector<std::string> Compile(const Art& art) {
    const std::string reset = kEsc + "[0m";
    std::vector<Segment> segs;
    // Each segment is a stored line of its own in the row layout.
    std::vector<int> lineOfSegment;
    if (art.stream) {
        bool first = true;
        for (int row = 1; row <= kRows; ++row) {
            const int last = LastDrawn(art, row);
            if (!last) continue;
            Segment seg;
            seg.row = row;
            seg.first = 1;
            seg.last = last;
            if (first) seg.prefix = {kEsc + "[?7h", kEsc + "[40m", kEsc + "[2J"};
            if (!first || row != 1) {
                if (row < kFirstJumpRow || row > kLastJumpRow)
                    Die(art.file + ": row " + std::to_string(row) + " cannot be reached with ESC[r;1H");
                seg.prefix.push_back(Jump(row));
            }
            first = false;
            segs.push_back(seg);
        }
    } else {
        // Stored line k draws row k up to the joined row, which takes two
        // lines: its first stops before the join column, its second goes on
        // from there after ESC[A ESC[nC from the next row's column 1.
        bool joinStarted = false;
        for (int line = 1, row = 1; line <= art.lines; ++line) {
            Segment seg;
            seg.row = row;
            if (line == 1) seg.prefix = {kEsc + "[2J", reset};
            if (row == art.joinRow && !joinStarted) {
                seg.last = art.joinColumn - 1;
                joinStarted = true;
            } else if (row == art.joinRow) {
                seg.first = art.joinColumn;
                seg.last = LastDrawn(art, row);
                seg.prefix = {kEsc + "[A", Right(art.joinColumn - 1)};
                ++row;
            } else {
                seg.last = LastDrawn(art, row);
                ++row;
            }
            if (seg.last < seg.first) seg.last = seg.first - 1;
            segs.push_back(seg);
            lineOfSegment.push_back(line);
            if (line == art.lines)
                for (int r = row; r <= kRows; ++r)
                    if (LastDrawn(art, r)) Die(art.file + ": row " + std::to_string(r) + " has no line");
        }
    }
    // The cheapest drawing over all segments, colour state carried along.
    std::array<int, kAllStates> costs;
    costs.fill(kInfinite);
    costs[kUnknown] = 0;
    for (Segment& seg : segs) costs = Search(art, seg, costs);
    int end = -1, best = kInfinite;
    for (int s = 0; s < kAllStates; ++s)
        if (costs[s] < best) best = costs[s], end = s;
    if (end < 0) Die(art.file + ": cannot be drawn");
    std::vector<std::vector<std::string>> parts(segs.size());
    for (size_t i = segs.size(); i-- > 0;) end = Trace(art, segs[i], end, parts[i]);

    if (art.stream) {
        std::vector<std::string> tokens;
        for (const auto& p : parts) tokens.insert(tokens.end(), p.begin(), p.end());
        tokens.push_back(reset);
        return CutStream(tokens, art.lines, art.file);
    }
    std::vector<std::string> lines(art.lines);
    for (size_t i = 0; i < segs.size(); ++i)
        for (const std::string& t : parts[i]) lines[lineOfSegment[i] - 1] += t;
    lines.back() += reset;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > static_cast<size_t>(kMaxLine))
            Die(art.file + ": stored line " + std::to_string(i + 1) + " is " + std::to_string(lines[i].size()) +
                " characters long");
    return lines;
}

// ---------------------------------------------------------------------------
// A strict model of the interpreter for exactly these sequences

struct Model {
    uint8_t ch[kRows + 1][kColumns + 1];
    uint8_t attr[kRows + 1][kColumns + 1];
    int column = 1, row = 1, savedColumn = 1, savedRow = 1;
    int state = MakeState(0x07, false);
};

void Draw(const std::vector<std::string>& lines, Model& m, const std::string& file) {
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string where = file + ": stored line " + std::to_string(n + 1);
        if (line.size() > static_cast<size_t>(kMaxLine)) Die(where + " is too long");
        for (size_t i = 0; i < line.size();) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            if (c != 0x1B) {
                if (c < 0x20 || c == 0x7F) Die(where + ": a control character");
                if (m.column >= kColumns) Die(where + ": writes into column 80");
                m.ch[m.row][m.column] = c;
                m.attr[m.row][m.column] = static_cast<uint8_t>(Attr(m.state));
                ++m.column;
                ++i;
                continue;
            }
            const size_t end = line.find_first_of("ACHJhmsu", i);
            if (end == std::string::npos || line[i + 1] != '[' || end - i + 1 > kMaxSequence)
                Die(where + ": a sequence outside the vocabulary");
            const std::string params = line.substr(i + 2, end - i - 2);
            const char final = line[end];
            std::vector<int> values;
            std::stringstream ps(params);
            for (std::string p; std::getline(ps, p, ';');) values.push_back(p.empty() ? -1 : std::atoi(p.c_str()));
            if (final == 'h' && params == "?7") {
            } else if (final == 'J' && params == "2") {
                for (int r = 1; r <= kRows; ++r)
                    for (int col = 1; col <= kColumns; ++col) m.ch[r][col] = ' ', m.attr[r][col] = static_cast<uint8_t>(Attr(m.state));
                m.column = m.row = 1;
            } else if (final == 'H' && values.size() == 2 && values[1] == 1 && values[0] >= kFirstJumpRow &&
                       values[0] <= kLastJumpRow) {
                m.row = values[0], m.column = 1;
            } else if (final == 'C' && values.size() == 1 && values[0] >= 1 && values[0] <= kMaxRight) {
                if (m.column + values[0] > kColumns) Die(where + ": moves off the screen");
                m.column += values[0];
            } else if (final == 'A' && params.empty()) {
                if (m.row > 1) --m.row;
            } else if (final == 's' && params.empty()) {
                m.savedColumn = m.column, m.savedRow = m.row;
            } else if (final == 'u' && params.empty()) {
                m.column = m.savedColumn, m.row = m.savedRow;
            } else if (final == 'm' && !values.empty() && values.size() <= kMaxSgrCodes) {
                for (int v : values) {
                    bool known = false;
                    for (int k : kSgrCodes) known = known || k == v;
                    if (!known) Die(where + ": SGR code " + std::to_string(v));
                }
                m.state = ApplySgr(m.state, values);
            } else {
                Die(where + ": a sequence outside the vocabulary");
            }
            i = end + 1;
        }
        // The CR and LF that every line ends with.
        if (m.row >= kRows) Die(where + ": its line feed would scroll");
        m.column = 1;
        ++m.row;
    }
}

void Verify(const Art& art, const std::vector<std::string>& lines, Model& m) {
    Draw(lines, m, art.file);
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            const ArtCell& want = art.cells[row][column];
            const int attr = m.attr[row][column];
            ArtCell got;
            got.drawn = true;
            got.glyph = m.ch[row][column];
            got.fg = attr & 15;
            got.bg = attr >> 4;
            const bool ok = want.drawn ? got.glyph == want.glyph && Accepts(want, MakeState(attr, false))
                                       : got.glyph == ' ' && got.bg == 0;
            if (!ok)
                Die(art.file + ": internal: the stored lines draw (" + std::to_string(column) + ", " +
                    std::to_string(row) + ") wrongly");
        }
    if (m.state != MakeState(0x07, false)) Die(art.file + ": does not end in light grey on black");
}

// ---------------------------------------------------------------------------
// Output

std::string Literal(const std::string& line) {
    // Adjacent literals of at most about 90 source columns, broken between
    // sequences; a hex escape is closed before a character that would extend it.
    std::vector<std::string> pieces;  // one per sequence or character, as source text
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0x1B) {
            size_t end = i + 1;
            while (end < line.size() && !std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
            pieces.push_back("\\x1B" + line.substr(i + 1, end - i));
            i = end;
        } else if (c >= 0x80) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            pieces.push_back(b);
        } else if (c == '"' || c == '\\') {
            pieces.push_back(std::string("\\") + static_cast<char>(c));
        } else {
            pieces.push_back(std::string(1, static_cast<char>(c)));
        }
    }
    std::string out = "\"";
    size_t width = 0;
    bool lastHex = false;
    for (const std::string& piece : pieces) {
        const bool startsHexDigit = std::isxdigit(static_cast<unsigned char>(piece[0]));
        if ((lastHex && startsHexDigit) || width + piece.size() > 86) {
            out += "\"\n        \"";
            width = 0;
        }
        out += piece;
        width += piece.size();
        lastHex = piece.size() == 4 && piece[0] == '\\' && piece[1] == 'x';
    }
    return out + "\"";
}

std::string Emit(const std::vector<Art>& arts, const std::vector<std::vector<std::string>>& stored) {
    std::string out =
        "// The stored screens. Generated by tools/screenc from screens/art/*.txt:\n"
        "// change the art there and run screenc again; do not edit this file by hand.\n"
        "#include <cstddef>\n"
        "\n"
        "#include \"screens/screens.h\"\n"
        "\n"
        "namespace {\n"
        "\n"
        "template <size_t N>\n"
        "constexpr ScreenLine Line(const char (&text)[N]) {\n"
        "    static_assert(N - 1 <= 100, \"a stored line holds at most 100 characters\");\n"
        "    ScreenLine line;\n"
        "    for (size_t i = 0; i + 1 < N; ++i) line.chars[i] = static_cast<uint8_t>(text[i]);\n"
        "    line.length = static_cast<int>(N - 1);\n"
        "    return line;\n"
        "}\n"
        "\n"
        "}  // namespace\n";
    for (size_t a = 0; a < arts.size(); ++a) {
        out += "\n// " + arts[a].file.substr(arts[a].file.rfind("screens/art/")) + "\n";
        out += "constexpr ScreenLine " + arts[a].name + "[" + std::to_string(stored[a].size()) + "] = {\n";
        for (const std::string& line : stored[a]) out += "    Line(" + Literal(line) + "),\n";
        out += "};\n";
    }
    return out;
}

std::string PreviewJson(const Model& m) {
    std::string out = "{\"cells\": [";
    for (int row = 1; row <= kRows; ++row) {
        out += row > 1 ? ",\n" : "\n";
        out += "[";
        for (int column = 1; column <= kColumns; ++column) {
            if (column > 1) out += ',';
            out += '[';
            out += std::to_string(m.ch[row][column]);
            out += ',';
            out += std::to_string(m.attr[row][column]);
            out += ']';
        }
        out += "]";
    }
    out += "],\n\"cursor\": {\"column\": ";
    out += std::to_string(m.column);
    out += ", \"row\": ";
    out += std::to_string(m.row);
    out += "}}\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Die("usage: screenc REPO [--check] [--json DIR]");
    const std::string repo = argv[1];
    bool check = false;
    std::string jsonDir;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--json" && i + 1 < argc) jsonDir = argv[++i];
        else Die("unknown argument " + a);
    }
    static SgrTable table;
    table.Build();
    Sgrs = &table;

    std::vector<Art> arts;
    std::vector<std::vector<std::string>> stored;
    for (const char* name : kArtFiles) {
        arts.push_back(ReadArt(repo + "/screens/art/" + name + ".txt"));
        const Art& art = arts.back();
        stored.push_back(Compile(art));
        if (static_cast<int>(stored.back().size()) != art.lines) Die(art.file + ": wrong number of lines");
        static Model model;
        model = Model();
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) model.ch[r][c] = ' ', model.attr[r][c] = 0x07;
        Verify(art, stored.back(), model);
        size_t chars = 0;
        for (const std::string& l : stored.back()) chars += l.size();
        std::fprintf(stderr, "%s: %zu lines, %zu characters, cursor ends at (%d, %d)\n", art.name.c_str(),
                     stored.back().size(), chars, model.column, model.row);
        if (!jsonDir.empty()) {
            std::ofstream out(jsonDir + "/" + name + ".json");
            out << PreviewJson(model);
            if (!out) Die("cannot write " + jsonDir + "/" + name + ".json");
        }
    }
    const std::string text = Emit(arts, stored);
    const std::string path = repo + "/screens/stored_screens.cpp";
    if (check) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        if (old.str() != text) {
            std::fprintf(stderr, "screenc: %s is not what screens/art gives; run screenc %s\n", path.c_str(),
                         repo.c_str());
            return 1;
        }
        return 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Die("cannot write " + path);
    return 0;
}
