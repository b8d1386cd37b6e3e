// The session of a served applicant: the log line's fields and escaping, who
// the peer is, when the limits come, lines appended whole by sessions ending
// together, and the places that sessions sharing a folder take.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <climits>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "service/session.h"
#include "tests/sim_process.h"

namespace {

// Each case feeds the session functions fixed inputs and compares what they give back: a log line,
// a peer, a deadline, a notice or a place number. Times are millisecond counts passed in by the
// test, so limits of many minutes are checked without sleeping. The session's state lives between
// calls, so a case that depends on it begins with SessionStart, then sets peer, limits or log,
// then asks. Where several sessions must exist at once, each is a forked child: pipes hold the
// children back and their exit statuses carry results to the parent.
constexpr int64_t kMinute = 60000;

// Builds the string from the returned length rather than up to the NUL, so a wrong length fails
// the comparison as well as wrong text.
std::string Format(const SessionLine& l) {
    char out[kLogLineBytes];
    const size_t n = SessionFormatLine(l, out, sizeof out);
    return std::string(out, n);
}

// Only a cast: the result points into the caller's string, which must outlive its use.
const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Reaps the child and gives its exit code. A child that died by a signal gives 250, which none of
// the children here exits with, so a crash can't pass for a result.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 250;
}

}  // namespace

TEST(SessionLog, TheLinesFieldsAndEscaping) {
    struct Case {
        const char* what;
        // In order: seconds since 1970, pid, peer, node, handle bytes and their length, outcome
        // and its number, record name, exit status, elapsed milliseconds.
        SessionLine line;
        std::string want;
    };
    // 2026-12-30T12:03:29Z
    constexpr int64_t kAt = 1798632209;
    // Exactly as many characters as the log keeps. The six added below are a different letter, so
    // a cut at any other length shows. Both strings must stay alive while the table points into
    // them.
    const std::string handle64(64, 'x');
    const std::string handle70 = handle64 + "yyyyyy";
    // Elapsed time drops its fraction: 83400 ms is seconds=83 and 999 ms is seconds=0. A null or
    // empty node is written as "-", a null peer as "local". The outcome's number appears for a
    // signal or an error, but not for the hang-up, which also carries one.
    const Case cases[] = {
        {"a saved record",
         {kAt, 4242, "127.0.0.1:40022", "", Bytes("josample"), 8, SessionOutcome::Saved, 0, "josample-2.app", 0, 83400},
         "2026-12-30T12:03:29Z pid=4242 peer=127.0.0.1:40022 node=- handle=\"josample\" outcome=\"saved\" "
         "record=\"josample-2.app\" status=0 seconds=83\n"},
        {"back to the system, no peer known",
         {kAt, 1, nullptr, nullptr, Bytes(""), 0, SessionOutcome::WentBack, 0, "", 0, 999},
         "2026-12-30T12:03:29Z pid=1 peer=local node=- handle=\"\" outcome=\"went back\" record=\"\" status=0 "
         "seconds=0\n"},
        {"a door's node, hung up",
         {kAt, 7, "[::1]:2323", "3", Bytes("jo"), 2, SessionOutcome::HungUp, 1, "", 129, 5000},
         "2026-12-30T12:03:29Z pid=7 peer=[::1]:2323 node=3 handle=\"jo\" outcome=\"hung up\" record=\"\" "
         "status=129 seconds=5\n"},
        {"quote, backslash and control characters never pass raw",
         {kAt, 7, "local", "", Bytes("a\"b\\c\x1b[2J\x7f"), 10, SessionOutcome::Idle, 0, "", 124, 600000},
         "2026-12-30T12:03:29Z pid=7 peer=local node=- handle=\"a\\x22b\\x5Cc\\x1B[2J\\x7F\" outcome=\"idle\" "
         "record=\"\" status=124 seconds=600\n"},
        {"code page 437 letters as UTF-8, blanks kept in a quoted field",
         {kAt, 7, "local", "", Bytes("J\x94rg \x81"), 6, SessionOutcome::TimeLimit, 0, "", 124, 1800000},
         "2026-12-30T12:03:29Z pid=7 peer=local node=- handle=\"J\xC3\xB6rg \xC3\xBC\" outcome=\"time limit\" "
         "record=\"\" status=124 seconds=1800\n"},
        {"a handle longer than 64 characters is cut",
         {kAt, 7, "local", "", Bytes(handle70.c_str()), 70, SessionOutcome::Signal, 15, "", 143, 1000},
         "2026-12-30T12:03:29Z pid=7 peer=local node=- handle=\"" + handle64 +
             "\" outcome=\"signal 15\" record=\"\" status=143 seconds=1\n"},
        {"an error code; the record's name escaped as the handle is",
         {kAt, 7, "local", "node 2", Bytes("a\tb"), 3, SessionOutcome::Error, 5, "a\tb.app", 5, 1000},
         "2026-12-30T12:03:29Z pid=7 peer=local node=node\\x202 handle=\"a\\x09b\" outcome=\"error 5\" "
         "record=\"a\\x09b.app\" status=5 seconds=1\n"},
        {"refused a place",
         {kAt, 7, "local", "", Bytes(""), 0, SessionOutcome::NoPlace, 0, "", 75, 10},
         "2026-12-30T12:03:29Z pid=7 peer=local node=- handle=\"\" outcome=\"no place\" record=\"\" status=75 "
         "seconds=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Format(c.line), c.want);
    }
}

TEST(SessionLog, ALineNeverOverrunsItsBufferAndAlwaysEnds) {
    const std::string handle(64, '\x1b');  // each four bytes escaped
    // Escaped whole, this alone would take 300 * 4 = 1200 bytes on top of the handle's 64 * 4 =
    // 256, so the small buffers below must cut the line.
    const std::string record(300, '\x01');
    const SessionLine l{0, 1, "local", "", Bytes(handle.c_str()), 64, SessionOutcome::Saved, 0, record.c_str(), 0, 0};
    // Size 2 is the tightest case: it has room for the newline and the NUL and nothing else, so n
    // must be 1.
    for (size_t size : {size_t{2}, size_t{40}, size_t{200}, kLogLineBytes}) {
        SCOPED_TRACE(size);
        // The 16 extra bytes are a guard: a write past the stated size changes the '#' checked at
        // out[size].
        std::vector<char> out(size + 16, '#');
        const size_t n = SessionFormatLine(l, out.data(), size);
        // Strictly less, because the NUL at out[n] must also fit within size.
        ASSERT_LT(n, size);
        EXPECT_EQ(out[n - 1], '\n');
        EXPECT_EQ(out[n], '\0');
        EXPECT_EQ(out[size], '#');
    }
}

TEST(SessionLog, ThePeer) {
    struct Case {
        const char* sshClient;
        const char* want;
    };
    // The client's address and port are the first two words; the third is left out. An IPv6
    // address gets brackets, so its own colons can't be confused with the one before the port.
    // Text that doesn't parse counts as no peer.
    const Case cases[] = {
        {"192.0.2.7 51234 22", "192.0.2.7:51234"},
        {"2001:db8::1 40000 22", "[2001:db8::1]:40000"},
        {nullptr, "local"},
        {"", "local"},
        {"garbage", "local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sshClient ? c.sshClient : "(unset)");
        // Starts afresh each time: the cases that want "local" would fail if the address of the
        // case before were still held.
        SessionStart(0);
        SessionSetPeerFromSshClient(c.sshClient);
        EXPECT_STREQ(SessionPeer(), c.want);
    }
    SessionStart(0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    // Socket addresses hold the port in network byte order. Without htons a little-endian machine
    // would show 4873 instead of 2323.
    in.sin_port = htons(2323);
    inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
    SessionSetPeerAddress(reinterpret_cast<const sockaddr*>(&in), sizeof in);
    EXPECT_STREQ(SessionPeer(), "127.0.0.1:2323");
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(23);
    inet_pton(AF_INET6, "::1", &in6.sin6_addr);
    // No SessionStart in between, so this also checks that a later address replaces the earlier
    // one.
    SessionSetPeerAddress(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    EXPECT_STREQ(SessionPeer(), "[::1]:23");
}

TEST(SessionLimits, WhenEachComes) {
    struct Case {
        const char* what;
        // In milliseconds; 0 means that limit is off.
        int64_t idle, time;
        std::vector<int64_t> keys;  // when keys came
        int64_t deadline;
        SessionLimit atDeadline;
    };
    // The session starts at 1000, not 0, so a deadline that forgets the start is caught. With a 2
    // minute idle limit and a key at 60000, idle ends at 180000, before the 5 minute limit at
    // 301000.
    const Case cases[] = {
        {"no limits", 0, 0, {}, INT64_MAX, SessionLimit::None},
        {"idle from the start", 10 * kMinute, 0, {}, 1000 + 10 * kMinute, SessionLimit::Idle},
        {"idle from the last key", 10 * kMinute, 0, {5000, 90000}, 90000 + 10 * kMinute, SessionLimit::Idle},
        {"keys do not put off the time limit", 0, 30 * kMinute, {5000, 90000}, 1000 + 30 * kMinute,
         SessionLimit::Time},
        {"the earlier of the two", 10 * kMinute, 5 * kMinute, {}, 1000 + 5 * kMinute, SessionLimit::Time},
        {"idle before the time is up", 2 * kMinute, 5 * kMinute, {60000}, 60000 + 2 * kMinute, SessionLimit::Idle},
        {"both at once: the time limit is told", 5 * kMinute, 5 * kMinute, {}, 1000 + 5 * kMinute,
         SessionLimit::Time},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionStart(1000);
        SessionSetLimits(c.idle, c.time);
        for (int64_t k : c.keys) SessionNoteKey(k);
        EXPECT_EQ(SessionLimitDeadline(), c.deadline);
        // INT64_MAX stands for no deadline, so there is no moment to probe.
        if (c.deadline == INT64_MAX) continue;
        // The limit is reached at the deadline itself, not a millisecond earlier.
        EXPECT_EQ(SessionLimitReached(c.deadline - 1), SessionLimit::None);
        EXPECT_EQ(SessionLimitReached(c.deadline), c.atDeadline);
    }
}

TEST(SessionLimits, TheNoticesAreOneLine) {
    struct Case {
        int64_t idle, time;
        SessionLimit limit;
        const char* want;
    };
    // The unit follows the limit's size: 60000 ms is "1 minute" in the singular, 3000 ms is given
    // in seconds, and 90000 ms as "1.5 minutes".
    const Case cases[] = {
        {10 * kMinute, 0, SessionLimit::Idle,
         "tovaskel-apply: no key for 10 minutes: the session has ended, nothing was saved\r\n"},
        {kMinute, 0, SessionLimit::Idle,
         "tovaskel-apply: no key for 1 minute: the session has ended, nothing was saved\r\n"},
        {3000, 0, SessionLimit::Idle,
         "tovaskel-apply: no key for 3 seconds: the session has ended, nothing was saved\r\n"},
        {0, 90000, SessionLimit::Time,
         "tovaskel-apply: the session's 1.5 minutes are up: it has ended, nothing was saved\r\n"},
    };
    for (const Case& c : cases) {
        SessionStart(0);
        SessionSetLimits(c.idle, c.time);
        EXPECT_EQ(SessionLimitNotice(c.limit, true), std::string(c.want));
    }
    // With false the notice ends in a bare newline; the notices above, asked for with true, end in
    // "\r\n".
    EXPECT_EQ(std::string(SessionNoPlaceNotice(4, false)), "all 4 places are taken, try again later\n");
}

// Twenty sessions ending at once leave twenty whole lines, and only the first
// end of a session counts.
TEST(SessionLog, SessionsEndingTogetherAppendWholeLines) {
    constexpr int kSessions = 20;
    const std::string dir = MakeTempDir();
    const std::string log = dir + "/log";
    // Nothing is ever written to this pipe. The children block reading it, and closing its last
    // write end wakes them all together with end of file.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kSessions; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // A child that kept its copy of the write end would hold the gate shut for itself and
            // the others.
            close(gate[1]);
            SessionStart(0);
            char why[256];
            // The log is set before the gate, so only the ending is left to race. Exit codes 1 and
            // 2 tell which step failed.
            if (!SessionSetLog(log.c_str(), why, sizeof why)) _exit(1);
            const std::string handle = "applicant" + std::to_string(i) + std::string(40, 'z');
            SessionSetHandle(Bytes(handle.c_str()), static_cast<int>(handle.size()));
            char c;
            if (read(gate[0], &c, 1) != 0) _exit(2);
            SessionEnd(SessionOutcome::Saved, 0, 0, (handle + ".app").c_str(), 2000);
            // This second end must add nothing: a line for it would break both the count and the
            // pattern below.
            SessionEnd(SessionOutcome::Signal, 15, 143, "", 3000);
            // _exit skips the test program's exit handlers and buffered output, which the child
            // inherited from the parent.
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    // The parent's copy is the last write end once the children have closed theirs, so this opens
    // the gate.
    close(gate[1]);
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
    std::istringstream in(ReadWholeFile(log));
    // The \1 requires the record to carry the same number as the handle, so a line mixed from two
    // sessions doesn't match.
    const std::regex whole(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ pid=\\d+ peer=local node=- handle=\"applicant(\\d+)z{40}\" "
        "outcome=\"saved\" record=\"applicant\\1z{40}\\.app\" status=0 seconds=2");
    // Twenty lines with twenty different numbers mean that no session's line was lost or written
    // twice.
    std::set<std::string> seen;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, whole)) << line;
        if (m.size() > 1) seen.insert(m[1]);
    }
    EXPECT_EQ(lines, kSessions);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSessions));
}

// A bad path is reported when the log is set, with the path and the system's reason, not when the
// session ends. A null path is accepted.
TEST(SessionLog, ALogThatCannotBeWrittenIsToldAtStart) {
    SessionStart(0);
    char why[256] = "";
    EXPECT_FALSE(SessionSetLog("/nonexistent-folder/log", why, sizeof why));
    EXPECT_NE(std::string(why).find("/nonexistent-folder/log: No such file"), std::string::npos) << why;
    EXPECT_TRUE(SessionSetLog(nullptr, why, sizeof why));
}

// Places count from 1; 0 means all are taken and -1 that the folder can't be used.
TEST(SessionPlaces, EachSessionHoldsAPlaceUntilItEnds) {
    const std::string dir = MakeTempDir();
    int holdGate[2];
    ASSERT_EQ(pipe(holdGate), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Two sessions that hold their places until the gate closes.
    std::vector<pid_t> holders;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(holdGate[1]);
            const int place = SessionTakePlace(dir.c_str(), 2);
            const char c = static_cast<char>('0' + place);
            // Reports the place only once it is held, so the parent's probes can't run before both
            // are taken.
            if (write(ready[1], &c, 1) != 1) _exit(3);
            char sink;
            if (read(holdGate[0], &sink, 1) != 0) _exit(2);
            _exit(place);
        }
        holders.push_back(pid);
    }
    char places[2];
    ASSERT_EQ(read(ready[0], &places[0], 1), 1);
    ASSERT_EQ(read(ready[0], &places[1], 1), 1);
    // Compared as a set, since either child may come first.
    EXPECT_EQ(std::set<char>(places, places + 2), (std::set<char>{'1', '2'}));
    // Probes from a process of its own, whose place is free again when it exits. An exit status
    // can't be negative, so the result travels with 10 added: -1 goes as 9 and 0 as 10.
    const auto takeInChild = [&](int max) {
        const pid_t pid = fork();
        if (pid == 0) _exit(SessionTakePlace(dir.c_str(), max) + 10);
        return Wait(pid) - 10;
    };
    EXPECT_EQ(takeInChild(2), 0) << "both places are taken";
    EXPECT_EQ(takeInChild(3), 3) << "a third place where three are allowed";
    close(holdGate[0]);
    close(holdGate[1]);
    // Both holders must have ended before the next probe, or their places might still be taken.
    for (pid_t pid : holders) Wait(pid);
    EXPECT_EQ(takeInChild(2), 1) << "an ended session's place is free again";
    EXPECT_EQ(SessionTakePlace("/nonexistent-folder", 2), -1);
}
