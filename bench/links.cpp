/*
 * Runs the program behind pseudo-terminals that are read at five limited rates and judges what a
 * user at the far end would see. SlowLinks calls RunLink once for each entry of kLinks; RunLink
 * drives one traced session through fade, message, key presses and end, then starts a second
 * process only to time SIGTERM, and returns bare figures. The trace file and the kept bytes are
 * worked out after the session, by MostBehind and FinalScreenDifferences. SlowLinks alone compares
 * figures with goals, prints the table, and adds lines to the caller's notes and missed lists.
 */
#include "bench/links.h"

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "bench/pty.h"
#include "bench/replay.h"
#include "bench/vt_screen.h"

namespace {

struct Link {
    const char* name;
    double bytesPerSecond;
};
// 9,600 baud with a start and a stop bit is 960 bytes a second.
constexpr Link kLinks[] = {
    {"10 MB/s", 10e6}, {"1 MB/s", 1e6}, {"256 KiB/s", 262144}, {"64 KiB/s", 65536}, {"9,600 baud", 960},
};
// The timing goals hold at this rate and faster; the schedule, the final
// screen and SIGTERM at every rate.
constexpr double kTimingGoalRate = 65536;
constexpr double kFadeMs = 640, kFramePeriodMs = 120, kKeyMs = 30, kBehindMs = 20, kSigtermMs = 100;
constexpr double kPeriodTolerance = 0.02;
constexpr int kPeriods = 20;
constexpr int kKeyTrials = 4;  // Down, an even number of times: the menu's two items wrap round to join

// The message's own frames write inside the window and nowhere else, which tells them from fade
// steps and full draws.
bool WindowOnly(const PtyFrame& f) { return f.window && !f.outside; }

std::string Fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// A comma goes before a digit when the count of digits from it to the end divides by three: in
// 12345 that is at index 2, giving 12,345. The test i > 0 keeps 123 from becoming ,123.
std::string Grouped(double v) {
    std::string s = Fixed(v, 0), out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out;
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the mean of the
// middle two, for 20 periods those at index 9 and 10; an empty list gives 0, which misses the
// period goal.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds to send this many bytes at the rate.
double SendMs(double bytes, double rate) { return bytes / rate * 1000; }

// The pauses of the program's trace against the schedule that they keep: a
// pause that starts within 50 ms of the end of the one before continues from
// that one's deadline; a wait for a key starts over. The most that a pause
// ended after its deadline, in ms.
double MostBehind(const std::string& tracePath) {
    std::ifstream in(tracePath);
    std::string line;
    // Far below the times in a trace, so the first pause counts from its own start and not from a
    // deadline before it.
    int64_t deadline = INT64_MIN / 2;
    bool inPause = false;
    double most = 0;
    while (std::getline(in, line)) {
        char op[64] = "";
        long long at = 0;
        int ms = 0;
        const int got = std::sscanf(line.c_str(), "%lld %63s %d", &at, op, &ms);
        if (got < 2) continue;
        // The time of the next line read is taken as the pause's end. This comes before the
        // ReadKeyCode test, so the pause just before a wait for a key is still judged by its
        // deadline.
        if (inPause) {
            most = std::max(most, static_cast<double>(at - deadline));
            inPause = false;
        }
        if (std::strcmp(op, "ReadKeyCode") == 0) deadline = INT64_MIN / 2;
        if (std::strcmp(op, "Pause") == 0 && got == 3 && ms > 0) {
            // With a pause of 15 ms at 1000 the deadline is 1015. If the next pause comes at 1018,
            // the first ended 3 ms behind and the new deadline is 1030, not 1033, so lateness is
            // carried on instead of being forgiven.
            const int64_t start = deadline >= at - 50 ? deadline : at;
            deadline = start + ms;
            inPause = true;
        }
    }
    return most;
}

// The screen the terminal shows when the program leaves it against the screen
// the program printed after leaving it, which is the machine's: the cells
// that differ.
int FinalScreenDifferences(const std::string& bytes) {
    // The last leave sequence is the one that counts, since the text after it is the program's
    // closing print. Without one there is nothing to compare, and -1 says so.
    const size_t leave = bytes.rfind("\x1b[?1049l");
    if (leave == std::string::npos) return -1;
    // Five spare rows below the 25 compared keep line ends after the printed screen from scrolling
    // its top rows away.
    VtScreen shown(80, 25), printed(80, 30);
    shown.Feed(bytes.data(), leave);
    const size_t after = leave + std::strlen("\x1b[?1049l");
    printed.Feed(bytes.data() + after, bytes.size() - after);
    int differences = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            const VtScreenCell a = shown.Cell(x, y), b = printed.Cell(x, y);
            bool same = a.glyph == b.glyph && a.bg == b.bg && (a.glyph == ' ' || a.fg == b.fg);
            if (a.glyph == 0x2588 && b.glyph == 0x2588) same = a.fg == b.fg;  // a full block hides its background
            differences += same ? 0 : 1;
        }
    return differences;
}

// What RunLink measured, without judgement. The -1 defaults stand for not measured and fail their
// goals, so a figure that was never taken cannot pass.
struct LinkFigures {
    bool ran = false;
    double fadeMs = 0, fadeGoalMs = 0;
    double periodMs = 0;
    std::vector<double> keyMs, keyGoalMs;
    double behindMs = -1;
    double bytes = 0;
    int differences = -1;
    double sigtermMs = -1;
    bool sigtermEnded = false;
    std::string failure;
};

LinkFigures RunLink(const LinkPrograms& p, const Link& link, int index, std::mt19937& random) {
    LinkFigures out;
    const std::string trace = p.dir + "/link-trace-" + std::to_string(index);
    PtyRun run;
    run.rate = link.bytesPerSecond;
    run.keepBytes = true;
    std::string error;
    if (!PtyStart(run, p.launcher, p.traced, p.dir, {"TOVASKEL_BENCH_TRACE=" + trace}, error)) {
        out.failure = error;
        return out;
    }
    // The terminal may hold a good deal before the program's first frames.
    const int64_t patience = 15'000'000'000 + static_cast<int64_t>(SendMs(40000, link.bytesPerSecond) * 1e6);
    const long second = PtyWaitFrame(run, 0, patience, WindowOnly);
    // A negative result means that no such frame came, and 0 leaves no earlier frame to be the
    // menu's first, so both fail.
    if (second < 1) {
        out.failure = "no title menu";
        PtyFinish(run, SIGKILL, 1'000'000'000);
        return out;
    }
    const long menu = second - 1;
    long first = 0;
    while (first < menu && run.frames[first].cells < 50) ++first;
    double largest = 0;
    for (long i = first; i <= menu; ++i) largest = std::max(largest, static_cast<double>(run.frames[i].bytes));
    // From the first byte of the first step seen to the last byte of the menu's
    // first frame, 10 ms after the last step; plus a step for level 0, black.
    out.fadeMs = static_cast<double>(run.frames[menu].endNs - run.frames[first].ns) / 1e6 + 10;
    // At 64 KiB/s a largest frame of 4,000 bytes gives 640 * 1.02 + 61, about 714 ms.
    out.fadeGoalMs = kFadeMs * (1 + kPeriodTolerance) + SendMs(largest, link.bytesPerSecond);

    std::vector<double> periods;
    int64_t last = run.frames[second].ns;
    // Each search starts after the frame just found, so no frame is used twice. If none comes for
    // 5 s the loop ends, and the median is taken of what there is.
    for (size_t from = second + 1; periods.size() < kPeriods;) {
        const long f = PtyWaitFrame(run, from, 5'000'000'000, WindowOnly);
        if (f < 0) break;
        periods.push_back(static_cast<double>(run.frames[f].ns - last) / 1e6);
        last = run.frames[f].ns;
        from = static_cast<size_t>(f) + 1;
    }
    out.periodMs = Median(periods);

    std::uniform_int_distribution<int> offset(0, 119);
    for (int i = 0; i < kKeyTrials; ++i) {
        // Starting from frames.size() asks for a frame that has not come yet, which gives a fresh
        // point to count the offset from.
        const long frame = PtyWaitFrame(run, run.frames.size(), 5'000'000'000, WindowOnly);
        if (frame < 0) break;
        PtyPump(run, run.frames[frame].ns + offset(random) * 1'000'000);
        // Taken after the pump, so a frame that came before the key cannot be counted as its
        // answer.
        const size_t from = run.frames.size();
        const int64_t written = NowNs();
        PtyWrite(run, "\x1b[B");
        const long shown = PtyWaitFrame(run, from, 30'000'000'000,
                                        [](const PtyFrame& f) { return (f.rows & ((1u << 12) | (1u << 14))) != 0; });
        if (shown < 0) break;
        // endNs, the frame's last byte, is used because a slow link spreads a frame over time. The
        // goal grows to match: 300 bytes at 64 KiB/s add 4.6 ms to the 30.
        out.keyMs.push_back(static_cast<double>(run.frames[shown].endNs - written) / 1e6);
        out.keyGoalMs.push_back(kKeyMs + SendMs(run.frames[shown].bytes, link.bytesPerSecond));
        PtyPump(run, NowNs() + 200'000'000);
    }

    // Join, and leave the form at once for the closing screen, whose fade in
    // has the largest steps; the program ends by itself and prints its last
    // screen. The form is ready on the program's own clock, link or not.
    PtyWrite(run, "\r");
    PtyPump(run, NowNs() + 2'500'000'000);
    PtyWrite(run, "\x1b");
    // At 960 bytes a second the allowance is 30 s plus 62.5 s for 60,000 bytes still on their way.
    const bool drained = PtyDrain(run, 30'000'000'000 + static_cast<int64_t>(SendMs(60000, link.bytesPerSecond) * 1e6));
    if (!drained) {
        out.failure = "did not end";
        PtyFinish(run, SIGKILL, 1'000'000'000);
    }
    out.bytes = static_cast<double>(run.bytesRead);
    out.behindMs = MostBehind(trace);
    out.differences = FinalScreenDifferences(run.bytes);

    // SIGTERM in the middle of the fade, with the terminal far behind.
    PtyRun ended;
    // This run uses the plain program without a trace or kept bytes, and is ended by force if
    // SIGTERM does not end it within 10 s.
    ended.rate = link.bytesPerSecond;
    if (PtyStart(ended, p.launcher, p.app, p.dir, {}, error)) {
        PtyPump(ended, NowNs() + 800'000'000);
        const int64_t sent = NowNs();
        kill(ended.pid, SIGTERM);
        while (!PtyEnded(ended) && NowNs() - sent < 10'000'000'000) PtyPump(ended, NowNs() + 1'000'000);
        // Taken before PtyFinish, so cleaning up is not in the figure. The loop above pumps in 1
        // ms steps, which sets how finely the time is resolved.
        const int64_t endedAt = NowNs();
        // Only death by the signal itself counts; an ordinary exit after SIGTERM leaves this
        // false.
        out.sigtermEnded = ended.exited && WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGTERM;
        out.sigtermMs = static_cast<double>(endedAt - sent) / 1e6;
        PtyFinish(ended, SIGKILL, 1'000'000'000);
    }
    out.ran = true;
    return out;
}

std::string Mark(bool met) { return met ? "yes" : "NO"; }

}  // namespace

void SlowLinks(const LinkPrograms& p, std::vector<std::string>& notes, std::vector<std::string>& missed) {
    // A fixed seed gives the same sequence of key offsets each time. The links share the
    // generator, so adding or moving one changes the offsets of those after it.
    std::mt19937 random(4242);
    std::vector<std::vector<std::string>> rows;
    // The heading fixes the number of columns: width below is sized from it, so no later row may
    // have more than its ten cells.
    rows.push_back({"link", "fade at terminal", "goal", "message period", "key shows, max", "goal", "behind schedule",
                    "bytes", "final screen", "SIGTERM to end"});
    int index = 0;
    for (const Link& link : kLinks) {
        const LinkFigures f = RunLink(p, link, index++, random);
        if (!f.ran) {
            rows.push_back({link.name, "failed: " + f.failure});
            missed.push_back(std::string("link ") + link.name + ": " + f.failure);
            continue;
        }
        const bool timed = link.bytesPerSecond >= kTimingGoalRate;
        const bool fadeMet = f.fadeMs <= f.fadeGoalMs;
        const bool periodMet = std::abs(f.periodMs - kFramePeriodMs) <= kFramePeriodMs * kPeriodTolerance;
        double keyMax = 0, keyGoal = 0;
        bool keyMet = !f.keyMs.empty();
        for (size_t i = 0; i < f.keyMs.size(); ++i) {
            // The table shows the slowest key beside that key's own goal, while keyMet asks each
            // key to meet its own. A key with a small frame can therefore fail although the row
            // shows another.
            if (f.keyMs[i] > keyMax) {
                keyMax = f.keyMs[i];
                keyGoal = f.keyGoalMs[i];
            }
            keyMet = keyMet && f.keyMs[i] <= f.keyGoalMs[i];
        }
        const bool behindMet = f.behindMs >= 0 && f.behindMs <= kBehindMs;
        const bool exact = f.differences == 0;
        const bool sigtermMet = f.sigtermEnded && f.sigtermMs <= kSigtermMs;
        auto judged = [&](bool met, bool applies) { return applies ? " " + Mark(met) : std::string(); };
        rows.push_back({link.name, Fixed(f.fadeMs, 0) + " ms" + judged(fadeMet, timed),
                        timed ? "<= " + Fixed(f.fadeGoalMs, 0) : "-",
                        Fixed(f.periodMs, 1) + " ms" + judged(periodMet, timed),
                        f.keyMs.empty() ? "-" : Fixed(keyMax, 1) + " ms" + judged(keyMet, timed),
                        timed ? "<= " + Fixed(keyGoal, 1) : "-", Fixed(f.behindMs, 0) + " ms " + Mark(behindMet),
                        Grouped(f.bytes),
                        f.differences < 0 ? "not seen NO"
                                          : exact ? "exact yes" : std::to_string(f.differences) + " cells NO",
                        f.sigtermEnded ? Fixed(f.sigtermMs, 0) + " ms " + Mark(sigtermMet) : "did not end NO"});
        const std::string at = std::string(" at ") + link.name;
        if (timed && !fadeMet)
            missed.push_back("fade at the terminal" + at + ": " + Fixed(f.fadeMs, 0) + " ms (goal <= " +
                             Fixed(f.fadeGoalMs, 0) + ")");
        if (timed && !periodMet)
            missed.push_back("message frame period" + at + ": " + Fixed(f.periodMs, 1) + " ms (goal 120 ms +- 2 %)");
        if (timed && !keyMet)
            missed.push_back("key shows" + at + ": " + Fixed(keyMax, 1) + " ms (goal <= " + Fixed(keyGoal, 1) + ")");
        if (!behindMet) missed.push_back("behind schedule" + at + ": " + Fixed(f.behindMs, 0) + " ms (goal <= 20)");
        if (!exact) missed.push_back("final screen" + at + ": " + std::to_string(f.differences) + " cells differ");
        if (!sigtermMet) missed.push_back("SIGTERM" + at + ": " + Fixed(f.sigtermMs, 0) + " ms");
    }

    std::printf("\nSlow links (the real program; the pseudo-terminal read at the rate)\n");
    std::vector<size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    for (const auto& r : rows) {
        std::string line = "  ";
        for (size_t i = 0; i < r.size(); ++i) line += r[i] + std::string(width[i] - r[i].size() + 2, ' ');
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::puts(line.c_str());
    }
    notes.push_back(
        "links: the bench's pseudo-terminal read through a token bucket at the rate (bursts of at most 1 ms "
        "of it, 64 bytes at the least); 9,600 baud is 960 bytes a second. Timing goals hold from 64 KiB/s up, "
        "the schedule, the final screen and SIGTERM at every rate.");
    notes.push_back(
        "fade at terminal: first byte of the first fade frame to the last byte of the title menu's first frame "
        "(10 ms after the last step), plus the 10 ms of level 0; goal 640 ms (+- 2 %) plus the time to send the "
        "largest frame of the fade.");
    notes.push_back(
        "key shows: Down, " + std::to_string(kKeyTrials) +
        " times at random moments, from writing it to the last byte of the first frame that shows it; goal two "
        "pauses (30 ms) plus the time to send that frame.");
    notes.push_back(
        "behind schedule: the counting build's platform trace; each pause's end against the deadline it keeps "
        "(the schedule of absolute deadlines), the most over the run, in whole ms.");
    notes.push_back(
        "final screen: the run goes on to join, Esc to the closing screen, and its end; what libvterm shows "
        "just before the program leaves the alternate screen against the last screen it prints after, which "
        "is the machine's.");
    notes.push_back("SIGTERM to end: a second run, SIGTERM 800 ms after the start (in the fade, the terminal behind).");
}
