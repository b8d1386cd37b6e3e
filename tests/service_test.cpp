// The program as the group's service, short of a real server: the limits in
// virtual time through the simulation driver, records kept in a folder, and
// a session that finds every place taken.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "screens/screens.h"
#include "service/session.h"
#include "tests/app_support.h"
#include "tests/sim_process.h"
#include "tests/support.h"
#include "tests/worked_example.h"

namespace {

const char kIdleNotice[] = "tovaskel-apply: no key for 1 minute: the session has ended, nothing was saved\n";
const char kTimeNotice[] = "tovaskel-apply: the session's 30 seconds are up: it has ended, nothing was saved\n";

// The keys that type the worked example into the form and save it.
std::string WorkedKeys() {
    std::string keys = "<enter>";
    for (const char* answer : kWorkedAnswers) keys += std::string(answer) + "<enter>";
    return keys;
}

bool FolderEmpty(const std::string& dir) {
    return std::system(("test -z \"$(ls -A '" + dir + "')\"").c_str()) == 0;
}

}  // namespace

TEST(ServiceInVirtualTime, EachLimitEndsTheRunAtItsMoment) {
    struct Case {
        const char* what;
        std::vector<std::string> limits;
        std::string keys;
        int status;
        long virtualMs;  // -1: not looked at
        std::string out;
    };
    // The first press comes at 2,100 ms, each next one 100 ms after the last
    // was taken (app_test::ProgramRun).
    const Case cases[] = {
        {"no key at all for the idle limit", {"--idle-limit", "1"}, "<wait:70000><enter>", 124, 60000, kIdleNotice},
        {"the idle limit runs from the last key", {"--idle-limit", "1"}, "<down><wait:65000><up>", 124, 62100,
         kIdleNotice},
        {"a key in time puts it off", {"--idle-limit", "1"}, "<down><wait:55000><enter>", 0, -1, ""},
        {"the time limit runs from the start, keys or not", {"--time-limit", "0.5"},
         "<enter>Jo Sample<enter>josample<enter>", 124, 30000, kTimeNotice},
        {"the earlier of the two", {"--idle-limit", "1", "--time-limit", "0.5"}, "<wait:70000><enter>", 124, 30000,
         kTimeNotice},
        {"0 is no limit", {"--idle-limit", "0"}, "<wait:70000><down><enter>", 0, -1, ""},
        // The record is saved at 5,290 ms, and the closing screen shown until
        // 6,010 ms.
        {"once the record is saved no limit cuts the closing screen short", {"--time-limit", "0.0925"},
         "<enter>Jo Sample<enter>josample<esc>", 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimRun run = app_test::ProgramRun(c.keys);
        run.args.insert(run.args.end(), c.limits.begin(), c.limits.end());
        const SimResult r = RunSim(run);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.virtualMs >= 0) {
            EXPECT_EQ(r.screen.virtualMs, c.virtualMs);
        }
        EXPECT_EQ(r.out, c.out);
        if (c.status == 124) {
            EXPECT_TRUE(FolderEmpty(run.workDir)) << "nothing saved";
        } else if (c.keys.find("josample<esc>") != std::string::npos) {
            EXPECT_FALSE(ReadWholeFile(run.workDir + "/josample.app").empty()) << "saved";
        }
    }
}

TEST(ServiceInVirtualTime, ALimitLongerThanTheFormChangesNothing) {
    SimRun plain = app_test::ProgramRun(WorkedKeys());
    SimRun limited = app_test::ProgramRun(WorkedKeys());
    limited.args.insert(limited.args.end(), {"--idle-limit", "1", "--time-limit", "10"});
    plain.trace = limited.trace = true;
    const SimResult a = RunSim(plain), b = RunSim(limited);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.trace, a.trace);
    EXPECT_EQ(ReadWholeFile(limited.workDir + "/josample.app"), kWorkedRecord);
}

// Three applicants on one handle, one after another, through the driver:
// three records, none replaced, each closing screen saying that the answers
// have reached the group.
TEST(ServiceInVirtualTime, ARecordsFolderKeepsEveryRecordAndSaysSo) {
    const std::string records = MakeTempDir();
    StartFreshMachine();
    DrawScreen(4);
    SimScreen received;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const pc::Cell cell = pc::CellAt(col, row);
            received.character[row - 1][col - 1] = cell.character;
            received.attribute[row - 1][col - 1] = cell.attribute;
        }
    const char* names[] = {"Jo Sample", "Jo Other", "Jo Third"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SimRun run = app_test::ProgramRun("<enter>" + std::string(name) + "<enter>josample<esc>");
        run.args.insert(run.args.end(), {"--records", records});
        const SimResult r = RunSim(run);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(FolderEmpty(run.workDir)) << "nothing in the current directory";
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(r.screen.RowText(row), received.RowText(row)) << "row " << row;
    }
    std::array<std::string, 15> answers{};
    answers[1] = "josample";
    const char* files[] = {"josample.app", "josample-2.app", "josample-3.app"};
    for (int i = 0; i < 3; ++i) {
        answers[0] = names[i];
        EXPECT_EQ(ReadWholeFile(records + "/" + files[i]), app_test::ExpectedRecord(answers)) << files[i];
    }
}

// The session after the last place: one line on the applicant's screen
// (here a file), status 75 and a line in the log, before any terminal is
// needed.
TEST(ServicePlaces, TheSessionAfterTheLastPlaceIsTurnedAway) {
    const std::string records = MakeTempDir();
    const std::string scratch = MakeTempDir();
    int hold[2], ready[2];
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(hold[1]);
        const char c = static_cast<char>('0' + SessionTakePlace(records.c_str(), 1));
        if (write(ready[1], &c, 1) != 1) _exit(1);
        char sink;
        _exit(read(hold[0], &sink, 1) == 0 ? 0 : 1);
    }
    char place = 0;
    ASSERT_EQ(read(ready[0], &place, 1), 1);
    ASSERT_EQ(place, '1');

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(127);
        if (!freopen((scratch + "/out").c_str(), "w", stdout) || !freopen((scratch + "/err").c_str(), "w", stderr))
            _exit(127);
        setenv("SSH_CLIENT", "192.0.2.9 40404 22", 1);
        const std::string log = scratch + "/log";
        execl(TOVASKEL_APP_BINARY, TOVASKEL_APP_BINARY, "--records", records.c_str(), "--max-sessions", "1", "--log",
              log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(hold[1]);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 75) << status;
    EXPECT_EQ(ReadWholeFile(scratch + "/out"), "all 1 places are taken, try again later\r\n");
    EXPECT_EQ(ReadWholeFile(scratch + "/err"), "");
    const std::string log = ReadWholeFile(scratch + "/log");
    EXPECT_TRUE(std::regex_match(log, std::regex("\\S+Z pid=\\d+ peer=192\\.0\\.2\\.9:40404 node=- handle=\"\" "
                                                 "outcome=\"no place\" record=\"\" status=75 seconds=0\n")))
        << log;
}
