// The key wait and its scrolling message, on the trace in virtual time.
#include "app/keywait.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/machine.h"
#include "sim/host_sim.h"
#include "tests/app_support.h"

using namespace app_test;

namespace {

constexpr int kRow = 10, kColumn = 40;  // where the caller's cursor stands

// The 21 characters the window shows at position p, from column 28 on.
std::string WindowAt(int p) {
    std::string s;
    for (int i = p - 20; i <= p; ++i)
        s += static_cast<char>(ScrollMessage[static_cast<size_t>((i < 1 ? i + 682 : i) - 1)]);
    return s;
}

std::string WindowOnScreen() {
    std::string s;
    for (int c = 28; c <= 48; ++c) s += static_cast<char>(pc::CellAt(c, 24).character);
    return s;
}

std::vector<std::string> Ops(const std::vector<TraceLine>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const TraceLine& l : lines)
        if (l.op.rfind(prefix, 0) == 0) out.push_back(l.op);
    return out;
}

std::vector<long> TimesOf(const std::vector<TraceLine>& lines, const std::string& op) {
    std::vector<long> out;
    for (const TraceLine& l : lines)
        if (l.op == op) out.push_back(l.ms);
    return out;
}

// A key already waiting is returned after one whole frame and one pause: the
// frame at position 1 in magenta, showing the end of the message and then its
// first character, with the cursor put back.
TEST(KeyWait, WaitingKeyCostsOneFrameAndOnePause) {
    StartFreshMachine("");
    MoveCursor(kColumn, kRow);
    pc::PushKey('x');
    TraceCapture capture;
    EXPECT_EQ(WaitKey(), 'x');
    const std::vector<TraceLine> trace = capture.Stop();

    std::vector<std::string> expected = {"CursorColumn = 40", "CursorRow = 10", "MoveCursor 28 24", "SetForeground 5",
                                         "SetBackground 0"};
    for (char c : WindowAt(1)) expected.push_back("WriteChar " + std::to_string(static_cast<uint8_t>(c)));
    expected.insert(expected.end(),
                    {"MoveCursor 40 10", "Pause 15", "KeyWaiting = 1", "KeyWaiting = 1", "ReadKeyCode = 120"});
    std::vector<std::string> ops;
    for (const TraceLine& l : trace) ops.push_back(l.op);
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(trace.back().ms, 15);

    EXPECT_EQ(ScrollPosition(), 1);
    EXPECT_EQ(WindowOnScreen(), WindowAt(1));
    EXPECT_EQ(WindowAt(1).substr(0, 20), std::string(ScrollMessage.begin() + 662, ScrollMessage.end()));
    EXPECT_EQ(pc::CellAt(28, 24).attribute, 0x05);
    EXPECT_EQ(TextAttribute(), 0x05);
    EXPECT_EQ(CursorColumn(), kColumn);
    EXPECT_EQ(CursorRow(), kRow);
}

// Both codes of an extended key cost a frame each: the second shows position
// 2 in light magenta.
TEST(KeyWait, ExtendedKeyMovesTheMessageTwice) {
    StartFreshMachine("");
    pc::PushExtendedKey(pc::kScanUp);
    EXPECT_EQ(WaitKey(), 0);
    EXPECT_EQ(WaitKey(), pc::kScanUp);
    EXPECT_EQ(SimNow(), 30);
    EXPECT_EQ(ScrollPosition(), 2);
    EXPECT_EQ(WindowOnScreen(), WindowAt(2));
    EXPECT_EQ(pc::CellAt(48, 24).attribute, 0x0D);
}

// With no key, a frame every eight pauses of 15 ms, in alternating colours;
// the key is noticed at the first pause after it comes, and the cursor is put
// back after every frame.
TEST(KeyWait, FramesEvery120MsUntilAKeyComes) {
    StartFreshMachine("k", 250);
    MoveCursor(kColumn, kRow);
    TraceCapture capture;
    EXPECT_EQ(WaitKey(), 'k');
    const std::vector<TraceLine> trace = capture.Stop();

    EXPECT_EQ(TimesOf(trace, "MoveCursor 28 24"), (std::vector<long>{0, 120, 240}));
    EXPECT_EQ(Ops(trace, "SetForeground"),
              (std::vector<std::string>{"SetForeground 5", "SetForeground 13", "SetForeground 5"}));
    EXPECT_EQ(Ops(trace, "Pause").size(), 17u);
    EXPECT_EQ(Ops(trace, "KeyWaiting = 0").size(), 16u);
    // Back after each frame; the key came in the first pause of the third.
    EXPECT_EQ(Ops(trace, "MoveCursor"),
              (std::vector<std::string>{"MoveCursor 28 24", "MoveCursor 40 10", "MoveCursor 28 24", "MoveCursor 40 10",
                                        "MoveCursor 28 24", "MoveCursor 40 10"}));
    EXPECT_EQ(trace.back().ms, 255);
    EXPECT_EQ(ScrollPosition(), 3);
    EXPECT_EQ(CursorColumn(), kColumn);
    EXPECT_EQ(CursorRow(), kRow);
}

// However a call ends around position 682, the next frame shows position 1.
struct WrapCase {
    const char* name;
    int startPosition;
    long keyAtMs;  // when the key comes; 0: waiting before the call
    int positionAfter;
    long returnsAtMs;
    std::vector<std::string> lastOps;  // how the call ended, up to the code taken
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class KeyWaitWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(KeyWaitWrap, NextFrameShowsPositionOne) {
    const WrapCase& c = GetParam();
    StartFreshMachine(c.keyAtMs > 0 ? "a" : "", c.keyAtMs);
    if (c.keyAtMs == 0) pc::PushKey('a');
    KeyWaitReset(static_cast<int16_t>(c.startPosition));
    MoveCursor(kColumn, kRow);

    TraceCapture capture;
    EXPECT_EQ(WaitKey(), 'a');
    const std::vector<TraceLine> trace = capture.Stop();
    ASSERT_GE(trace.size(), c.lastOps.size());
    std::vector<std::string> last;
    for (size_t i = trace.size() - c.lastOps.size(); i < trace.size(); ++i) last.push_back(trace[i].op);
    EXPECT_EQ(last, c.lastOps);
    EXPECT_EQ(SimNow(), c.returnsAtMs);
    EXPECT_EQ(ScrollPosition(), c.positionAfter);
    EXPECT_EQ(WindowOnScreen(), WindowAt(682));
    EXPECT_EQ(CursorColumn(), kColumn);
    EXPECT_EQ(CursorRow(), kRow);

    pc::PushKey('b');
    EXPECT_EQ(WaitKey(), 'b');
    EXPECT_EQ(ScrollPosition(), 1);
    EXPECT_EQ(WindowOnScreen(), WindowAt(1));
    EXPECT_EQ(pc::CellAt(28, 24).attribute, 0x05);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyWaitWrap,
                         testing::Values(
                             // 682 frames from the start; the key comes during the first pause of the last.
                             WrapCase{"AfterAWholeCycle",
                                      0,
                                      681 * 120 + 10,
                                      682,
                                      681 * 120 + 15,
                                      {"Pause 15", "KeyWaiting = 1", "KeyWaiting = 1", "ReadKeyCode = 97"}},
                             // Ends at 682 after one of the first seven pauses: the next call wraps.
                             WrapCase{"EndsBeforeTheEighthPause",
                                      681,
                                      0,
                                      682,
                                      15,
                                      {"Pause 15", "KeyWaiting = 1", "KeyWaiting = 1", "ReadKeyCode = 97"}},
                             // Ends after the eighth pause of the frame at 682: wrapped already,
                             // and the cursor put back once more.
                             WrapCase{"EndsAfterTheEighthPause",
                                      681,
                                      110,
                                      0,
                                      120,
                                      {"Pause 15", "KeyWaiting = 1", "MoveCursor 40 10", "KeyWaiting = 1",
                                       "ReadKeyCode = 97"}}),
                         [](const testing::TestParamInfo<WrapCase>& p) { return std::string(p.param.name); });

}  // namespace
