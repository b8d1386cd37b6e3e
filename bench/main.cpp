// tovaskel-bench: what the program costs the people who run it: bytes on the
// wire, CPU, memory and timing, each printed beside its goal.
//
// Bytes come from scripted runs in virtual time (exact and repeatable): each
// run is replayed in-process on the simulation host to look at every present,
// and the same run of tovaskel-apply-sim --terminal-bytes must give the same
// bytes. CPU, memory and timing come from the real program on a
// pseudo-terminal in real time.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/links.h"
#include "bench/peer.h"
#include "bench/pty.h"
#include "bench/replay.h"

namespace {

// The scripted runs. The session: three seconds on the title, a move down and
// back up, join, the form filled in at a typing pace of 150 ms a key, Enter in
// the last field. Back to the system: a move down and Enter.
constexpr uint32_t kSeed = 1;
constexpr long kKeyGapMs = 150;
// The byte, peer, floor and CPU parts all replay this one string, so a change to it moves their
// figures together. Characters outside the angle brackets are typed one by one, kKeyGapMs apart.
constexpr char kSessionKeys[] =
    "<wait:3000><down><wait:600><up><wait:600><enter><wait:1500>"
    "Ada Example<enter>adax<enter>ada@example.org<enter>27<enter>555-0142<enter>"
    "Kiln Collective<enter>none<enter>12<enter>"
    "i have drawn ansi since 1994<enter>and want to draw with the best<enter>"
    "my art is on the bbs<enter>at 555-0100<enter><enter><enter>thanks for reading<enter>";
constexpr char kBackKeys[] = "<wait:3000><down><wait:600><enter>";

// Upper limits in bytes for one present, or for one character's share of it. The largest message
// frame and typed character are held against them, not the median. kRepaintGoal covers the
// clearing frame and the drawing frame together.
constexpr double kRepaintGoal = 5000, kFadeStepGoal = 4000, kMessageGoal = 150, kTypedGoal = 30;
constexpr double kSessionFloorFactor = 1.3;
constexpr double kIdleCpuGoalPercent = 0.5;
constexpr double kFramePeriodMs = 120, kFadeMs = 640, kTimingTolerance = 0.02;
constexpr int kFadeSteps = 64;
constexpr double kPauseMs = 15;
constexpr int kPeriods = 100;
// Sizes the key arrays in RealProgram: a larger number would leave null pointers at the end of
// letters. It must also stay even, so that the Down presses end on join, where Enter is pressed
// next.
constexpr int kKeyTrials = 10;
constexpr int64_t kIdleWindowNs = 10'000'000'000;
// Odd, so that the median is the figure of one actual run.
constexpr int kSimCpuRuns = 11;
constexpr int kBaselineRuns = 3;

struct Options {
    // These paths are used after main has changed directory, so relative ones would be looked up
    // in the bench's temporary folder.
    std::string sim = TOVASKEL_BENCH_SIM;
    std::string app = TOVASKEL_BENCH_APP;
    std::string counting = TOVASKEL_BENCH_APP_COUNTING;
    std::string launcher = TOVASKEL_BENCH_LAUNCH;
    // --bytes-only clears realTime, which drops the slow links as well; --no-links clears links
    // alone; --links-only sets linksOnly, and main then skips everything but the links.
    bool realTime = true;
    bool links = true;
    bool linksOnly = false;
};

// ---- Printing ----

std::string Grouped(double v) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", v);
    std::string s = digits, out;
    // A minus sign is not a digit: starting the count after it gives -123 and -1,234 rather than
    // -,123.
    const size_t start = s[0] == '-' ? 1 : 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i > start && (s.size() - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out;
}

std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// All cells are text ready to print. A figure that starts with # is a section heading, and
// PrintTable then uses only that field.
struct Row {
    std::string figure, measured, naive, floor, goal, met;
};
// Rows, Notes and Missed are filled as the measurements run and printed towards the end, so the
// order in which rows are added is the order of the output.
std::vector<Row> Rows;
std::vector<std::string> Notes;
std::vector<std::string> Missed;

void Section(const std::string& title) { Rows.push_back({"#" + title, "", "", "", "", ""}); }

// met has three meanings: negative for a figure without a goal, 0 for a missed goal and above 0
// for one that is met. Only 0 also adds a line to Missed, with figure, result and goal.
void AddRow(const std::string& figure, const std::string& measured, const std::string& naive, const std::string& floor,
            const std::string& goal, int met) {
    const std::string m = met < 0 ? "" : met ? "yes" : "NO";
    Rows.push_back({figure, measured, naive, floor, goal, m});
    if (met == 0) Missed.push_back(figure + ": " + measured + " (goal " + goal + ")");
}

// Goes over the rows twice, first for the widest cell of each column and then to print, because
// the widths must be known before the first line goes out.
void PrintTable() {
    const char* heads[6] = {"figure", "measured", "naive", "floor", "goal", "met"};
    size_t width[6];
    for (int i = 0; i < 6; ++i) width[i] = std::strlen(heads[i]);
    for (const Row& r : Rows) {
        // Headings are left out of the widths, since a long title would push the other columns to
        // the right.
        if (r.figure[0] == '#') continue;
        const std::string* cells[6] = {&r.figure, &r.measured, &r.naive, &r.floor, &r.goal, &r.met};
        for (int i = 0; i < 6; ++i) width[i] = std::max(width[i], cells[i]->size());
    }
    auto line = [&](const std::string* cells[6]) {
        std::string out = "  ";
        for (int i = 0; i < 6; ++i) {
            const std::string& c = *cells[i];
            // Figures left, numbers right.
            if (i == 0 || i == 4 || i == 5)
                out += c + std::string(width[i] - c.size(), ' ');
            else
                out += std::string(width[i] - c.size(), ' ') + c;
            if (i < 5) out += "  ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::puts(out.c_str());
    };
    std::string h[6];
    const std::string* hp[6];
    for (int i = 0; i < 6; ++i) {
        h[i] = heads[i];
        hp[i] = &h[i];
    }
    line(hp);
    for (const Row& r : Rows) {
        if (r.figure[0] == '#') {
            std::printf("%s\n", r.figure.substr(1).c_str());
            continue;
        }
        const std::string* cells[6] = {&r.figure, &r.measured, &r.naive, &r.floor, &r.goal, &r.met};
        line(cells);
    }
}

// ---- Small helpers ----

double Median(std::vector<double> v) {
    // NAN prints as nan and fails any comparison with a goal, so a missing measurement cannot pass
    // as 0 ms.
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Places p between the two nearest values: for 100 periods and p = 0.05, at is 4.95, so the
    // result lies 95 % of the way from v[4] to v[5]. With p = 1 both indexes are the last one.
    const double at = p * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// A file that cannot be opened gives an empty string, the same as an empty file. RealProgram reads
// both as not measured.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

double CpuSeconds(const struct rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; its status and resource use.
bool RunChild(const std::vector<std::string>& args, const std::string& dir, int& status, struct rusage& usage) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The directory changes only in the child. Both failure exits use _exit, because exit
        // would flush a copy of the parent's buffered output a second time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // True means that the child was waited for, not that it succeeded; its exit code, 127 when
    // execv failed, is in status.
    return wait4(pid, &status, 0, &usage) == pid;
}

// Turns a ReplaySetup into the driver's command line, so the replay and the driver work from the
// same seed, key gap, screen and keys. Screen 0 and empty keys are left out of the line.
std::vector<std::string> SimArgs(const Options& o, const ReplaySetup& s, const std::string& bytesFile) {
    std::vector<std::string> a = {o.sim, "--seed", std::to_string(s.seed), "--key-gap", std::to_string(s.keyGapMs)};
    if (s.screen) {
        a.push_back("--screen");
        a.push_back(std::to_string(s.screen));
    }
    if (!s.keys.empty()) {
        a.push_back("--keys");
        a.push_back(s.keys);
    }
    a.push_back("--terminal-bytes");
    a.push_back(bytesFile);
    return a;
}

// The replay of a scripted run, checked against the driver's own bytes.
ReplayResult ReplayChecked(const Options& o, const ReplaySetup& setup, const std::string& dir, const char* name) {
    ReplayResult r = Replay(setup);
    // A failed or differing run ends the whole bench: the figures that follow come from the
    // replay, and are worth printing only while it matches the driver.
    if (!r.ok) {
        std::fprintf(stderr, "tovaskel-bench: %s: %s\n", name, r.error.c_str());
        std::exit(1);
    }
    const std::string file = dir + "/" + name + ".bytes";
    int status = 0;
    struct rusage usage;
    if (!RunChild(SimArgs(o, setup, file), dir, status, usage)) {
        std::fprintf(stderr, "tovaskel-bench: cannot run %s\n", o.sim.c_str());
        std::exit(1);
    }
    const std::string driverBytes = ReadFile(file);
    if (driverBytes != r.bytes) {
        std::fprintf(stderr, "tovaskel-bench: %s: the driver sent %zu bytes, the replay %zu: they differ\n", name,
                     driverBytes.size(), r.bytes.size());
        std::exit(1);
    }
    return r;
}

// Ratio(2600, 2000) gives 1.30x. A divisor of 0, as from a sum over no presents, gives a dash.
std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 2) + "x" : "-"; }

// ---- Bytes on the wire ----

void BytesOnTheWire(const Options& o, const std::string& dir, uint64_t& simAllocations, uint64_t& throwAllocations,
                    int64_t& sessionVirtualMs) {
    Section("Bytes on the wire (virtual time, 80 x 25 truecolor UTF-8 terminal, --seed 1)");
    const ReplaySetup sessionSetup{0, kSessionKeys, kKeyGapMs, kSeed};
    const ReplaySetup backSetup{0, kBackKeys, kKeyGapMs, kSeed};
    const ReplayResult session = ReplayChecked(o, sessionSetup, dir, "session");
    const ReplayResult back = ReplayChecked(o, backSetup, dir, "back");
    // The exception that ends a simulated run allocates too; taking it off leaves the program's
    // own share, whose goal is 0.
    simAllocations = session.allocations - session.throwAllocations;
    throwAllocations = session.throwAllocations;
    sessionVirtualMs = session.virtualMs;

    // Sums naive and floor over all presents, but takes bytes from the whole stream, which
    // includes what is sent outside frames. A floor of 100,000 would allow 130,000 bytes. The run
    // without a goal passes -1, so its row carries no verdict.
    auto whole = [&](const ReplayResult& r, const std::string& label, bool withGoal) {
        double naive = 0, floor = 0;
        for (const PresentFigures& f : r.presents) {
            naive += f.naive;
            floor += f.floor;
        }
        const double bytes = static_cast<double>(r.bytes.size());
        const std::string measured = Grouped(bytes) + " = " + Ratio(bytes, floor) + " floor";
        AddRow(label, measured, Grouped(naive), Grouped(floor), withGoal ? "<= 1.3x floor" : "",
               withGoal ? bytes <= kSessionFloorFactor * floor : -1);
        Notes.push_back(label + ": " + Fixed(static_cast<double>(r.virtualMs) / 1000, 1) + " s of virtual time, " +
                        std::to_string(r.presents.size()) + " presents, " +
                        Grouped(static_cast<double>(r.outsideFrames)) +
                        " bytes outside frames (taking the terminal, giving it back, the last screen printed).");
    };
    whole(session, "whole session (title, menu, form, closing)", true);
    whole(back, "back-to-the-system session", false);

    const char* names[3] = {"title", "form", "closing"};
    for (int n = 1; n <= 3; ++n) {
        const ReplaySetup s{n, "", kKeyGapMs, kSeed};
        const ReplayResult r = ReplayChecked(o, s, dir, (std::string("screen") + std::to_string(n)).c_str());
        if (r.presents.size() < 2) {
            std::fprintf(stderr, "tovaskel-bench: screen %d: no frame\n", n);
            std::exit(1);
        }
        // The terminal cleared to black (the first frame), then the screen.
        const PresentFigures& clear = r.presents[0];
        const PresentFigures& draw = r.presents[1];
        const double bytes = clear.bytes + draw.bytes;
        // The naive figure is the drawing frame's alone, as a naive frame already writes every
        // cell. Only the title screen, n = 1, is held to a goal.
        AddRow(std::string("full repaint, ") + names[n - 1] + " screen", Grouped(bytes), Grouped(draw.naive),
               Grouped(clear.floor + draw.floor), n == 1 ? "<= 5,000" : "", n == 1 ? bytes <= kRepaintGoal : -1);
    }

    // Fade steps, in runs of one level a step every 10 ms. The fades in show
    // the title, the form and the closing screen in turn; the one fade out
    // takes the title away.
    struct FadeRun {
        std::vector<const PresentFigures*> steps;
        // Stays 0 while the run has a single step; the second sets 1 for rising levels or -1 for
        // falling.
        int direction = 0;
    };
    std::vector<FadeRun> runs;
    const PresentFigures* previous = nullptr;
    for (const PresentFigures& f : session.presents) {
        if (f.kind != PresentKind::Fade) continue;
        const int d = previous ? f.fadeLevel - previous->fadeLevel : 0;
        // A step joins the run before it if it comes exactly 10 ms later, one level away and in
        // the same direction. Levels 61, 62, 63 followed by 62 therefore start a new run at 62.
        // runs.back() is reached only when previous is set, and then a run exists.
        const bool continues = previous && f.at - previous->at == 10 && (d == 1 || d == -1) &&
                               (runs.back().direction == 0 || runs.back().direction == d);
        if (!continues) runs.emplace_back();
        if (continues) runs.back().direction = d;
        runs.back().steps.push_back(&f);
        previous = &f;
    }
    std::vector<std::string> runNames(runs.size(), "a fade at pause 0");
    const char* inNames[3] = {"title", "form", "closing"};
    int fadesIn = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        // The fades in are named by their order; min keeps the index inside the three names if
        // there are more.
        if (runs[i].direction > 0) runNames[i] = std::string(inNames[std::min(fadesIn++, 2)]) + " fading in";
        if (runs[i].direction < 0) runNames[i] = "title fading out";
    }
    const PresentFigures* mid = nullptr;
    const PresentFigures* largest = nullptr;
    std::string largestName;
    int steps = 0, over = 0, fades = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].steps.size() < kFadeSteps - 1) continue;  // a first level may repeat what is there
        ++fades;
        for (const PresentFigures* f : runs[i].steps) {
            ++steps;
            if (f->bytes > kFadeStepGoal) ++over;
            // The first rise that is long enough is the title's, so mid keeps that one and passes
            // over the later ones.
            if (!mid && runs[i].direction > 0 && f->fadeLevel == 32) mid = f;
            if (!largest || f->bytes > largest->bytes) {
                largest = f;
                largestName = runNames[i];
            }
        }
    }
    if (mid)
        AddRow("fade step at mid level (32, title)", Grouped(mid->bytes), Grouped(mid->naive), Grouped(mid->floor),
               "<= 4,000", mid->bytes <= kFadeStepGoal);
    if (largest)
        AddRow("fade step, largest (" + largestName + ", " + std::to_string(largest->fadeLevel) + ")",
               Grouped(largest->bytes), Grouped(largest->naive), Grouped(largest->floor), "<= 4,000",
               largest->bytes <= kFadeStepGoal);
    Notes.push_back("fade steps: " + std::to_string(steps) + " in " + std::to_string(fades) + " fades at pause 10; " +
                    std::to_string(over) + " of them over 4,000 bytes.");

    std::vector<double> message, messageFloor, typed, typedFloor;
    double messageNaive = 0, typedNaive = 0;
    for (const PresentFigures& f : session.presents) {
        if (f.kind == PresentKind::Message) {
            message.push_back(f.bytes);
            messageFloor.push_back(f.floor);
            messageNaive = f.naive;
        } else if (f.kind == PresentKind::Typed) {
            // A typed character shares its present with the message's next frame, so only the
            // bytes of its own cell are taken here, while a message frame is counted whole.
            typed.push_back(f.cellBytes);
            typedFloor.push_back(f.cellFloor);
            typedNaive = f.naive;
        }
    }
    if (!message.empty()) {
        // The row shows the median first, but the goal is tested against the largest frame, so one
        // bad frame is enough to miss it.
        const double worst = *std::max_element(message.begin(), message.end());
        Notes.push_back("message frames: " + std::to_string(message.size()) +
                        " presents that changed the window alone; "
                        "typed characters: " +
                        std::to_string(typed.size()) + " (spaces change no glyph and are not among them).");
        AddRow("message frame, median (max)", Grouped(Median(message)) + " (" + Grouped(worst) + ")",
               Grouped(messageNaive), Grouped(Median(messageFloor)), "<= 150", worst <= kMessageGoal);
    }
    if (!typed.empty()) {
        const double worst = *std::max_element(typed.begin(), typed.end());
        AddRow("typed character, median (max)", Grouped(Median(typed)) + " (" + Grouped(worst) + ")",
               Grouped(typedNaive), Grouped(Median(typedFloor)), "<= 30", worst <= kTypedGoal);
    }
    Notes.push_back(
        "bytes: every figure is what tovaskel-apply-sim --terminal-bytes wrote for the run (checked byte for "
        "byte against the in-process replay); a whole session counts every byte from the first to the last.");
    Notes.push_back(
        "naive: per present, ESC[H and then all 2,000 cells, each with one SGR 38;2;r;g;b;48;2;r;g;b and its "
        "glyph; for a single present it is one such frame.");
    Notes.push_back(
        "floor: per present, what the bench's own encoder sends for it (see the floor below; no REP, no frame "
        "markers); for a typed character, the glyph of its cell and the shortest SGR before it.");
    Notes.push_back(
        "full repaint: the frame that clears the terminal to black and the frame that draws the screen "
        "(tovaskel-apply-sim --screen N).");
    Notes.push_back(
        "typed character: its share of the present it goes out in (cursor move, colour, glyph); that "
        "present also carries the message's next frame and the frame markers.");
}

// ---- A peer on the same frames ----

double Peers(const std::string& title) {
    Section(title);
    double ncursesDirect = 0;
    std::string error;
    const std::vector<PeerFigures> peers = RunPeers({0, kSessionKeys, kKeyGapMs, kSeed}, error);
    if (!error.empty()) {
        AddRow("peer run", "failed: " + error, "", "", "", 0);
        return 0;
    }
    // The second entry is the ncurses partner of the first; its bytes go back for FloorTable's
    // last column. A failed run returns 0, which leaves that column blank.
    if (peers.size() > 1) ncursesDirect = peers[1].bytes;
    for (size_t i = 0; i < peers.size(); ++i) {
        const PeerFigures& f = peers[i];
        // The list comes in pairs, this renderer at the even index and the peer after it: for i =
        // 3 ours is entry 2. The ratio divides ours by the peer's, so 0.80x means that this
        // renderer needed four fifths of the peer's bytes.
        const PeerFigures& ours = peers[i - i % 2];
        const std::string ratio = i % 2 ? " = " + Ratio(ours.bytes, f.bytes) + " ours" : "";
        const std::string cpuRatio = i % 2 ? " = " + Ratio(ours.cpuMs, f.cpuMs) + " ours" : "";
        const std::string exact = f.inexactFrames == 0 ? "exact"
                                                       : std::to_string(f.inexactFrames) + " frames inexact";
        AddRow(f.name + ", " + exact, Grouped(f.bytes) + ratio, Fixed(f.cpuMs, 1) + " ms CPU" + cpuRatio, "", "", -1);
        if (f.inexactFrames)
            Notes.push_back(f.name + ": after " + std::to_string(f.inexactFrames) + " of " + std::to_string(f.frames) +
                            " frames some cell was not as the machine held it (" + Grouped(static_cast<double>(f.inexactCells)) +
                            " cells in all, " + Grouped(static_cast<double>(f.paletteCells)) +
                            " of them with a colour sent as a palette index below 16, which the terminal sets as it likes).");
    }
    Notes.push_back(
        "peer: the whole session's " + std::to_string(peers.empty() ? 0 : peers[0].frames) +
        " presents, drawn again in one process from snapshots of the machine, by this renderer and by ncursesw "
        "(newterm on a counting stream; every cell set each frame, a colour pair for each pair of colours from "
        "alloc_pair, then wrefresh); bytes of the frames (and the start and end), CPU of the drawing alone; each "
        "frame checked in libvterm.");
    return ncursesDirect;
}

// ---- The floor ----

std::vector<std::string> FloorLines;

// The floor and this renderer on the same presents, by kind of frame.
void FloorTable(double ncursesDirect) {
    const double kGoal = 1.02;
    constexpr int kMessageGoalBytes = 56;
    // Totals for one kind of frame: b has one sum for each encoder column, and plain keeps single
    // frames for the median and maximum of the message goal.
    struct Sum {
        double b[kFloorColumns] = {};
        int frames = 0;
        std::vector<double> plain;  // this renderer's bytes without markers, frame by frame
    };
    // kKinds comes last so that it counts the entries; names must follow the same order.
    enum { kWhole, kRepaint, kFade, kMessage, kTyped, kWipe, kKinds };
    const char* names[kKinds] = {"whole session",   "full repaint (the 3 screens)", "fade step",
                                 "message frame",   "typed character",              "wipe steps and other frames"};
    Sum sums[kKinds];
    int inexact[kFloorColumns] = {};
    auto add = [&](Sum& s, const FloorRun& run, size_t i) {
        for (int c = 0; c < kFloorColumns; ++c) s.b[c] += run.bytes[c][i];
        s.plain.push_back(run.bytes[kOursPlain][i]);
        ++s.frames;
    };
    std::string error;
    const ReplaySetup session{0, kSessionKeys, kKeyGapMs, kSeed};
    const ReplayResult kinds = Replay(session);
    FloorRun run;
    // The kinds come from one replay and the byte counts from another run of the same script. They
    // are matched by index alone, so the two lists must have the same length or the table is given
    // up.
    if (!kinds.ok || !RunFloor(session, run, error) || run.bytes[0].size() != kinds.presents.size()) {
        FloorLines.push_back("  the floor run failed: " + (error.empty() ? std::string("its presents differ") : error));
        Missed.push_back("the floor run failed");
        return;
    }
    for (int c = 0; c < kFloorColumns; ++c) inexact[c] += run.inexactFrames[c];
    for (size_t i = 0; i < kinds.presents.size(); ++i) {
        // Each present is counted in the whole session and then once more under its kind, if that
        // has a row.
        add(sums[kWhole], run, i);
        switch (kinds.presents[i].kind) {
            case PresentKind::Fade: add(sums[kFade], run, i); break;
            case PresentKind::Message: add(sums[kMessage], run, i); break;
            case PresentKind::Typed: add(sums[kTyped], run, i); break;
            case PresentKind::Other: add(sums[kWipe], run, i); break;
            default: break;
        }
    }
    for (int n = 1; n <= 3; ++n) {
        FloorRun screen;
        if (!RunFloor({n, "", kKeyGapMs, kSeed}, screen, error) || screen.bytes[0].size() < 2) continue;
        for (int c = 0; c < kFloorColumns; ++c) inexact[c] += screen.inexactFrames[c];
        // The terminal cleared to black, then the screen.
        add(sums[kRepaint], screen, 0);
        add(sums[kRepaint], screen, 1);
        // The two presents make one repaint; with all three screens the row says 3 frames rather
        // than 6.
        sums[kRepaint].frames -= 1;
    }

    char line[256];
    std::snprintf(line, sizeof line, "  %-30s %6s  %9s  %9s %6s  %9s  %9s %6s  %9s  %9s", "kind of frame", "frames",
                  "floor", "ours", "ratio", "REP floor", "ours REP", "ratio", "ours 2026", "ncursesw");
    FloorLines.push_back(line);
    for (int k = 0; k < kKinds; ++k) {
        const Sum& s = sums[k];
        if (s.frames == 0) continue;
        const bool whole = k == kWhole;
        // Grouped and Ratio return temporaries, whose c_str() lives until the end of this full
        // expression, so the call needs no named strings.
        std::snprintf(line, sizeof line, "  %-30s %6d  %9s  %9s %6s  %9s  %9s %6s  %9s  %9s", names[k], s.frames,
                      Grouped(s.b[kFloorPlain]).c_str(), Grouped(s.b[kOursPlain]).c_str(),
                      Ratio(s.b[kOursPlain], s.b[kFloorPlain]).c_str(), Grouped(s.b[kFloorRepeat]).c_str(),
                      Grouped(s.b[kOursRepeat]).c_str(), Ratio(s.b[kOursRepeat], s.b[kFloorRepeat]).c_str(),
                      Grouped(s.b[kOursMarkers]).c_str(),
                      whole && ncursesDirect > 0 ? Grouped(ncursesDirect).c_str() : "");
        FloorLines.push_back(line);
    }
    const Sum& w = sums[kWhole];
    // Session totals are held to 1.02 times the floor: 101,000 bytes pass against a floor of
    // 100,000 and 103,000 do not. The figure with REP is compared with the floor that uses REP
    // too, as repeats can shorten both sides.
    const bool plainMet = w.b[kOursPlain] <= kGoal * w.b[kFloorPlain];
    const bool repeatMet = w.b[kOursRepeat] <= kGoal * w.b[kFloorRepeat];
    const Sum& m = sums[kMessage];
    const double messageMax = m.plain.empty() ? 0 : *std::max_element(m.plain.begin(), m.plain.end());
    const bool messageMet = messageMax <= kMessageGoalBytes;
    FloorLines.push_back("  goals: the whole session <= 1.02x the floor: " + std::string(plainMet ? "yes" : "NO") +
                         "; with REP <= 1.02x the floor with REP: " + (repeatMet ? "yes" : "NO") +
                         "; a message frame without markers <= 56 bytes: median " + Grouped(Median(m.plain)) +
                         ", max " + Grouped(messageMax) + " " + (messageMet ? "yes" : "NO"));
    if (!plainMet) Missed.push_back("whole session against the floor: " + Ratio(w.b[kOursPlain], w.b[kFloorPlain]));
    if (!repeatMet)
        Missed.push_back("whole session with REP against its floor: " + Ratio(w.b[kOursRepeat], w.b[kFloorRepeat]));
    if (!messageMet) Missed.push_back("message frame without markers: " + Grouped(messageMax) + " bytes");
    // inexact holds the sum over the session and the single screens, so a wrong frame in one of
    // them shows here.
    std::string checked = "  every frame checked in libvterm (cells and cursor):";
    for (int c = 0; c < kFloorColumns; ++c)
        checked += std::string(c ? "," : "") + " " + FloorColumnName(c) + " " +
                   (inexact[c] ? std::to_string(inexact[c]) + " frames inexact" : "exact");
    FloorLines.push_back(checked);
    Notes.push_back(
        "floor (the table after the first): an encoder of the bench's own draws every present again from "
        "snapshots of the machine: only cells whose look must change, a colour only where a cell shows it and "
        "it differs (one the cell does not show goes out early for the next cell where that saves a sequence), "
        "between cells the shortest of CUP, CHA, VPA, CUF/CUB/CUU/CUD, CNL/CPL, CR, LF, BS, RI or the "
        "unchanged cells written again; screen order and colour order, the shorter; with REP a run of the same "
        "cell as one glyph and CSI n b where shorter. ours: this renderer on the same snapshots, without "
        "markers (a terminal that does not say it has mode 2026); ours 2026: with them; ncursesw: "
        "xterm-direct, from the peer run. No frame markers in either floor.");
}

// ---- The simulation host's CPU ----

void SimCpu(const Options& o, const std::string& dir, double& medianMs, double& minMs) {
    std::vector<double> ms;
    const ReplaySetup s{0, kSessionKeys, kKeyGapMs, kSeed};
    for (int i = 0; i < kSimCpuRuns; ++i) {
        int status = 0;
        struct rusage usage;
        // Writing to /dev/null keeps the cost of a real file out of the CPU time. If a run cannot
        // be started the loop ends, and the median is taken of those before it.
        if (!RunChild(SimArgs(o, s, "/dev/null"), dir, status, usage)) break;
        ms.push_back(CpuSeconds(usage) * 1000);
    }
    medianMs = Median(ms);
    minMs = ms.empty() ? NAN : *std::min_element(ms.begin(), ms.end());
}

// ---- The real program on a pseudo-terminal ----

bool WindowOnly(const PtyFrame& f) { return f.window && !f.outside; }

// Starts the program and waits for the title menu: the message's second
// frame, 120 ms after the first. The index of the menu's first frame.
long WaitForMenu(PtyRun& run, const Options& o, const std::string& program, const std::string& dir,
                 const std::vector<std::string>& env) {
    std::string error;
    if (!PtyStart(run, o.launcher, program, dir, env, error)) {
        std::fprintf(stderr, "tovaskel-bench: %s\n", error.c_str());
        std::exit(1);
    }
    // The menu's first frame draws more than the window, so the first frame that writes the window
    // alone is the message's second, and the menu is the one before it.
    const long second = PtyWaitFrame(run, 0, 15'000'000'000, WindowOnly);
    if (second < 1) {
        std::fprintf(stderr, "tovaskel-bench: %s showed no title menu on the pseudo-terminal\n", program.c_str());
        PtyFinish(run, SIGKILL, 1'000'000'000);
        std::exit(1);
    }
    return second - 1;
}

// The fade in before the menu: the 63 frames of levels 1-63 (level 0 is black
// on a black terminal and sends nothing), then the menu's first frame 10 ms
// after the last. Its 64 steps: the 63 seen, and one more at their median.
bool FadeLength(const PtyRun& run, long menu, double& fadeMs, double& stepMs, int& fadeFrames) {
    // Counts back 63 frames from the menu. With fewer on record there is no full fade to time, and
    // the caller leaves the row out.
    const long first = menu - (kFadeSteps - 1);
    if (first < 0) return false;
    std::vector<double> steps;
    fadeFrames = 0;
    for (long i = first; i < menu; ++i) {
        if (run.frames[i].cells >= 50) ++fadeFrames;
        // The last interval runs from level 63 to the menu, so 63 frames give 63 steps. At 10 ms
        // each that is 630 ms, and the added median step makes 640.
        steps.push_back(static_cast<double>(run.frames[i + 1].ns - run.frames[i].ns) / 1e6);
    }
    stepMs = Median(steps);
    fadeMs = static_cast<double>(run.frames[menu].ns - run.frames[first].ns) / 1e6 + stepMs;
    return true;
}

struct Latency {
    std::vector<double> ms;
};

// Presses a key `trials` times, each at a random moment within a frame of the
// message, and times it until a frame writes where the key shows (rowMask).
void TimeKeys(PtyRun& run, const char* const* keys, int trials, uint32_t rowMask, std::mt19937& random, Latency& out) {
    std::uniform_int_distribution<int> offset(0, 119);
    for (int i = 0; i < trials; ++i) {
        // Waits for a window frame that has not yet come, then lets a random part of the 120 ms
        // period pass, so keys fall at different moments of the program's pauses.
        const long frame =
            PtyWaitFrame(run, run.frames.size(), 2'000'000'000, [](const PtyFrame& f) { return f.window; });
        if (frame < 0) return;
        PtyPump(run, run.frames[frame].ns + offset(random) * 1'000'000);
        // Only frames from this index on can answer the key, so it has to be read after the pump
        // and before the write.
        const size_t from = run.frames.size();
        const int64_t written = NowNs();
        PtyWrite(run, keys[i]);
        const long shown =
            PtyWaitFrame(run, from, 2'000'000'000, [rowMask](const PtyFrame& f) { return (f.rows & rowMask) != 0; });
        if (shown < 0) return;
        // Measured to the start of the frame, unlike the slow links, where its last byte counts.
        out.ms.push_back(static_cast<double>(run.frames[shown].ns - written) / 1e6);
        PtyPump(run, NowNs() + 200'000'000);
    }
}

// v must not be empty, as the minimum and maximum are read through an iterator; the callers test
// for that first. The same holds for Max.
std::string MsSpread(const std::vector<double>& v) {
    return Fixed(Median(v), 1) + " ms (" + Fixed(*std::min_element(v.begin(), v.end()), 1) + "-" +
           Fixed(*std::max_element(v.begin(), v.end()), 1) + ")";
}

double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Runs the program several times on a pseudo-terminal: short runs and one long one for the cost of
// waiting, one for timing and memory, and one on the counting build. All measuring is done before
// the first row is added, so the rows can stand in an order of their own. The five figures passed
// in come from BytesOnTheWire and SimCpu and are only printed or judged here.
void RealProgram(const Options& o, const std::string& dir, double simCpuMs, double simCpuMinMs,
                 int64_t sessionVirtualMs, uint64_t simAllocations, uint64_t throwAllocations) {
    std::mt19937 random(12345);

    // CPU on the title menu: runs ended by SIGTERM right after the menu is up
    // (three, for their median) and one ended 10 s later; the difference is
    // the wait.
    std::vector<double> baseline, offsets;
    for (int i = 0; i < kBaselineRuns; ++i) {
        PtyRun shortRun;
        const long shortMenu = WaitForMenu(shortRun, o, o.app, dir, {});
        // How long after the menu's first frame the run is stopped. The idle window starts at the
        // median of these, so that start-up and fade are in both figures and cancel out.
        offsets.push_back(static_cast<double>(NowNs() - shortRun.frames[shortMenu].ns));
        PtyFinish(shortRun, SIGTERM, 5'000'000'000);
        baseline.push_back(CpuSeconds(shortRun.usage));
    }
    const int64_t shortOffset = static_cast<int64_t>(Median(offsets));
    const double baselineCpu = Median(baseline);

    PtyRun idleRun;
    const long idleMenu = WaitForMenu(idleRun, o, o.app, dir, {});
    const int64_t idleStart = idleRun.frames[idleMenu].ns + shortOffset;
    PtyPump(idleRun, idleStart);
    // The pump up to idleStart comes first, so both readings of the process's CPU time are taken
    // at the edges of the window.
    const int64_t cpuAtStart = PtyCpuNs(idleRun);
    PtyPump(idleRun, idleStart + kIdleWindowNs);
    const int64_t cpuAtEnd = PtyCpuNs(idleRun);
    PtyFinish(idleRun, SIGTERM, 5'000'000'000);
    const double windowSeconds = static_cast<double>(kIdleWindowNs) / 1e9;
    // For example 0.060 s in all less a baseline of 0.040 s leaves 0.020 s, which over 10 s is 0.2
    // % of a core.
    const double idleCpu = CpuSeconds(idleRun.usage) - baselineCpu;
    const double idlePercent = idleCpu / windowSeconds * 100;
    const double schedPercent = static_cast<double>(cpuAtEnd - cpuAtStart) / static_cast<double>(kIdleWindowNs) * 100;
    int idleFrames = 0;
    for (const PtyFrame& f : idleRun.frames)
        if (f.ns >= idleStart && f.window) ++idleFrames;

    // Timing, then a whole session: 100 periods of the message on the menu,
    // Down pressed ten times, join, ten characters typed, a handle, Esc.
    PtyRun run;
    const long menu = WaitForMenu(run, o, o.app, dir, {});
    double fadeMs = 0, stepMs = 0;
    int fadeFrames = 0;
    const bool fadeOk = FadeLength(run, menu, fadeMs, stepMs, fadeFrames);
    std::vector<double> periods;
    int64_t last = run.frames[menu].ns;
    // The search starts behind the last frame found, so each period joins two neighbours. If no
    // frame comes for 2 s the loop stops short, and the row below reports the count as a miss.
    for (size_t from = menu + 1; periods.size() < kPeriods;) {
        const long f = PtyWaitFrame(run, from, 2'000'000'000, [](const PtyFrame& x) { return x.window; });
        if (f < 0) break;
        periods.push_back(static_cast<double>(run.frames[f].ns - last) / 1e6);
        last = run.frames[f].ns;
        from = static_cast<size_t>(f) + 1;
    }
    Latency menuKeys, typedKeys;
    const char* downs[kKeyTrials];
    for (const char*& k : downs) k = "\x1b[B";
    TimeKeys(run, downs, kKeyTrials, (1u << 12) | (1u << 14), random, menuKeys);
    const int64_t enterAt = NowNs();
    PtyWrite(run, "\r");
    // Waits for a window frame more than 1 s after Enter, because one in the first second may
    // still belong to the change from title to form, before letters can be typed there.
    PtyWaitFrame(run, run.frames.size(), 5'000'000'000,
                 [enterAt](const PtyFrame& f) { return f.window && f.ns > enterAt + 1'000'000'000; });
    PtyPump(run, NowNs() + 300'000'000);
    const char* letters[kKeyTrials] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    TimeKeys(run, letters, kKeyTrials, 1u << 4, random, typedKeys);
    PtyWrite(run, "\r");
    PtyPump(run, NowNs() + 300'000'000);
    PtyWrite(run, "bench");
    PtyPump(run, NowNs() + 300'000'000);
    // Read while the program still runs, as /proc loses the figure with the process. The final Esc
    // comes only after it.
    const long peakBeforeEnd = PtyPeakRssKb(run);
    PtyWrite(run, "\x1b");
    // Signal 0 sends nothing: the program has to end by itself within 10 s.
    const bool sessionEnded = PtyFinish(run, 0, 10'000'000'000);
    const int64_t sessionNs = NowNs() - run.frames.front().ns;

    // The same session on a build that counts its heap allocations.
    const std::string report = dir + "/allocations";
    PtyRun counted;
    const std::string reportEnv = "TOVASKEL_BENCH_ALLOC_REPORT=" + report;
    WaitForMenu(counted, o, o.counting, dir, {reportEnv});
    const char* steps[] = {"\x1b[B", "\x1b[A", "\r", nullptr};
    for (int i = 0; steps[i]; ++i) {
        PtyWrite(counted, steps[i]);
        // Enter, the step at index 2, gets 2 s for the change of screens; the menu moves get 0.3
        // s.
        PtyPump(counted, NowNs() + (i == 2 ? 2'000'000'000 : 300'000'000));
    }
    for (const char* k : {"a", "b", "c", "\x7f", "\r", "bench", "\x1b"}) {
        PtyWrite(counted, k);
        PtyPump(counted, NowNs() + 200'000'000);
    }
    const bool countedEnded = PtyFinish(counted, 0, 10'000'000'000);
    const std::string countText = ReadFile(report);
    // atoll would turn an empty report into 0, which is the goal; -1 keeps a run that did not end
    // or did not report from passing.
    const long long realAllocations = countedEnded && !countText.empty() ? std::atoll(countText.c_str()) : -1;

    Section("CPU");
    AddRow("waiting on the title menu for 10 s", Fixed(idlePercent, 2) + " % (" + Fixed(schedPercent, 2) + " %)", "",
           "", "< 0.5 % of a core", idlePercent < kIdleCpuGoalPercent && schedPercent < kIdleCpuGoalPercent);
    AddRow("whole session, simulation host", Fixed(simCpuMs, 1) + " ms", "", "", "", -1);
    AddRow("timing session, real program (" + Fixed(static_cast<double>(sessionNs) / 1e9, 0) + " s)",
           Fixed(CpuSeconds(run.usage) * 1000, 1) + " ms", "", "", "", -1);

    Section("Memory");
    // ru_maxrss is in KiB on Linux, so it is printed as it comes.
    AddRow("peak resident size, real program", Grouped(static_cast<double>(run.usage.ru_maxrss)) + " KiB", "", "", "",
           -1);
    AddRow("heap allocations after start-up, simulated session", std::to_string(simAllocations), "", "", "0",
           simAllocations == 0);
    AddRow("heap allocations after start-up, real session",
           realAllocations < 0 ? "not measured" : std::to_string(realAllocations), "", "", "0", realAllocations == 0);

    Section("Timing (real time, pseudo-terminal)");
    // The period is judged only on the full 100: the median may lie from 117.6 to 122.4 ms. With
    // fewer frames the row is a miss whatever their timing was.
    if (periods.size() == kPeriods) {
        const double median = Median(periods);
        AddRow("message frame period, 100 frames", MsSpread(periods), "", "", "120 ms +- 2 %",
               std::fabs(median - kFramePeriodMs) <= kFramePeriodMs * kTimingTolerance);
    } else {
        AddRow("message frame period", "only " + std::to_string(periods.size()) + " frames", "", "", "120 ms +- 2 %",
               0);
    }
    if (fadeOk)
        AddRow("fade in at start, pause 10", Fixed(fadeMs, 1) + " ms", "", "", "640 ms +- 2 %",
               std::fabs(fadeMs - kFadeMs) <= kFadeMs * kTimingTolerance);
    // With the 2 % tolerance the slowest key may take 15.3 ms here and 30.6 ms for Down below.
    if (!typedKeys.ms.empty())
        AddRow("key noticed: a character typed in the form", MsSpread(typedKeys.ms), "", "", "one pause, 15 ms",
               Max(typedKeys.ms) <= kPauseMs * (1 + kTimingTolerance));
    if (!menuKeys.ms.empty())
        AddRow("key noticed: Down on the title menu", MsSpread(menuKeys.ms), "", "", "two pauses, 30 ms",
               Max(menuKeys.ms) <= 2 * kPauseMs * (1 + kTimingTolerance));

    Notes.push_back(
        "CPU on the menu: user + system time (wait4) of a run ended by SIGTERM 10 s after the title menu "
        "was up, less the median of " +
        std::to_string(kBaselineRuns) + " runs ended at once: " + Fixed(idleCpu * 1000, 1) +
        " ms; in brackets the time on the CPU over the same 10 s from /proc/PID/schedstat; " +
        std::to_string(idleFrames) + " frames of the message meanwhile.");
    Notes.push_back("CPU of a session: the simulation host runs the scripted session above (" +
                    Fixed(static_cast<double>(sessionVirtualMs) / 1000, 1) +
                    " s of virtual time, renderer on), median of " + std::to_string(kSimCpuRuns) + " runs (fastest " +
                    Fixed(simCpuMinMs, 1) +
                    " ms); the timing session is the real program's run used for the timing "
                    "below, through the form to the closing screen.");
    Notes.push_back(
        "peak resident size: ru_maxrss of the timing session, started from a small launcher so that the "
        "benchmark's own memory is not counted; VmHWM in /proc/PID/status shortly before its end: " +
        Grouped(static_cast<double>(peakBeforeEnd)) + " KiB.");
    Notes.push_back(
        "message frame period: the time between the starts of successive frames that write the window, "
        "median (min-max); p5-p95 " +
        (periods.empty() ? std::string("-")
                         : Fixed(Percentile(periods, 0.05), 1) + "-" + Fixed(Percentile(periods, 0.95), 1)) +
        " ms.");
    Notes.push_back("fade: the 63 frames of levels 1-63 up to the title menu's first frame, plus one step (" +
                    Fixed(stepMs, 2) +
                    " ms, their median) for level 0, which is black on a black terminal and sends "
                    "nothing; " +
                    std::to_string(fadeFrames) + " of the 63 were full fade frames.");
    Notes.push_back(
        "key noticed: from writing the key to the pseudo-terminal until the first frame that shows it, "
        "median (min-max) of " +
        std::to_string(kKeyTrials) +
        " at random moments; Down is two codes, and the second is taken after one more frame of the "
        "message and its 15 ms pause.");
    if (!sessionEnded) Notes.push_back("the real program's session did not end by itself: it was killed.");
    if (throwAllocations)
        Notes.push_back("heap allocations, simulated session: counted from the start of the run to its end, less the " +
                        std::to_string(throwAllocations) + " of the exception that ends a simulated run.");
}

// Takes the first line that begins with model name; the + 2 skips the colon and the space after
// it. A system whose file has no such line gives unknown CPU.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

}  // namespace

// Reads the switches, works in a fresh temporary folder and runs the parts in the order their
// results need: BytesOnTheWire fills the allocation counts and virtual time that RealProgram
// reports, and Peers returns the ncurses total that FloorTable prints. A bad switch returns 2
// before the folder is made, and a folder that cannot be made or entered returns 1. Missed goals
// are listed but do not change the exit code, which stays 0.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bytes-only") {
            o.realTime = false;
        } else if (a == "--no-links") {
            o.links = false;
        } else if (a == "--links-only") {
            o.linksOnly = true;
        } else {
            std::fprintf(stderr, "usage: tovaskel-bench [--bytes-only | --no-links | --links-only]\n");
            return 2;
        }
    }
    char dirTemplate[] = "/tmp/tovaskel-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    if (chdir(dir.c_str()) != 0) {
        std::perror("chdir");
        return 1;
    }

    const time_t now = time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", gmtime(&now));
    struct utsname u;
    uname(&u);
    std::printf("tovaskel-apply benchmarks, %s\nmachine: %ld x %s, %s %s\n\n", date, sysconf(_SC_NPROCESSORS_ONLN),
                CpuModel().c_str(), u.sysname, u.release);
    // Shows the heading before the long runs begin, also when the output goes to a file or pipe
    // and would be held in the buffer.
    std::fflush(stdout);

    if (o.linksOnly) {
        SlowLinks({o.app, o.counting, o.launcher, dir}, Notes, Missed);
        std::printf("\n");
        for (const std::string& n : Notes) std::printf("- %s\n", n.c_str());
        for (const std::string& m : Missed) std::printf("missed: %s\n", m.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return 0;
    }

    uint64_t simAllocations = 0, throwAllocations = 0;
    int64_t sessionVirtualMs = 0;
    BytesOnTheWire(o, dir, simAllocations, throwAllocations, sessionVirtualMs);
    const double ncursesDirect = Peers("The same presents through a peer (whole session; bytes, then CPU where naive stands)");
    FloorTable(ncursesDirect);
    if (o.realTime) {
        double simCpuMs = 0, simCpuMinMs = 0;
        SimCpu(o, dir, simCpuMs, simCpuMinMs);
        RealProgram(o, dir, simCpuMs, simCpuMinMs, sessionVirtualMs, simAllocations, throwAllocations);
    } else {
        // Without the real-time part the simulated allocations are still known from the replay, so
        // their goal is judged here instead of in RealProgram.
        Section("Memory");
        AddRow("heap allocations after start-up, simulated session", std::to_string(simAllocations), "", "", "0",
               simAllocations == 0);
    }

    PrintTable();
    std::printf("\nThe floor and this renderer on the same presents (24-bit, 80 x 25, --seed 1; bytes)\n");
    for (const std::string& l : FloorLines) std::printf("%s\n", l.c_str());
    // Prints its table at once but adds to Notes and Missed, so it has to run after the tables
    // above and before those two lists are printed.
    if (o.realTime && o.links) SlowLinks({o.app, o.counting, o.launcher, dir}, Notes, Missed);
    std::printf("\n");
    for (const std::string& n : Notes) std::printf("- %s\n", n.c_str());
    if (!Missed.empty()) {
        std::printf("\nGoals missed:\n");
        for (const std::string& m : Missed) std::printf("- %s\n", m.c_str());
    }
    // The form with an error code does not throw, so a folder that cannot be removed does not
    // spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
