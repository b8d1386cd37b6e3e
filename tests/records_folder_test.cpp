// Records kept for the group in a folder: a record never replaces another,
// the name it takes is the first free one of h.app, h-2.app ..., each is
// whole and private, and records saved at the same moment under one handle
// each get a file of their own. Each case runs in a child process, since the
// folder is process state.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/host_sim.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

int Create(const std::string& name) {
    return CreateTextFile(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()));
}
void Line(const std::string& text) {
    WriteTextLine(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 250;
}

// Writes one record of two lines into folder from a fresh machine in a
// child, with this umask; the child reports the name it was given on out.
int SaveInChild(const std::string& folder, const std::string& name, const std::string& body,
                const std::string& nameFile, mode_t mask = 022) {
    const pid_t pid = fork();
    if (pid == 0) {
        umask(mask);
        StartFreshMachine();
        SetRecordsFolder(folder.c_str());
        if (Create(name) != 0) _exit(1);
        Line(body);
        Line("the end");
        CloseTextFile();
        try {
            StopOnIoError();
        } catch (const SimEnded& e) {
            _exit(e.code);
        }
        std::ofstream(nameFile) << LastRecordName();
        _exit(0);
    }
    return Wait(pid);
}

}  // namespace

TEST(RecordsFolder, TakesTheFirstFreeNameAndLeavesEveryOtherFileAsItWas) {
    struct Case {
        const char* what;
        std::string name;                       // as the program asks for it
        std::function<void(const std::string&)> before;  // what the folder holds first
        std::string want;                       // the name the record gets
    };
    const auto file = [](const std::string& dir, const std::string& name) {
        std::ofstream(dir + "/" + name) << "earlier " << name;
    };
    const Case cases[] = {
        {"an empty folder", "h.app", [](const std::string&) {}, "h.app"},
        {"the name taken", "h.app", [&](const std::string& d) { file(d, "h.app"); }, "h-2.app"},
        {"the name and -2 taken", "h.app",
         [&](const std::string& d) {
             file(d, "h.app");
             file(d, "h-2.app");
         },
         "h-3.app"},
        {"a gap is filled", "h.app",
         [&](const std::string& d) {
             file(d, "h.app");
             file(d, "h-3.app");
         },
         "h-2.app"},
        {"a directory of the name", "h.app", [](const std::string& d) { mkdir((d + "/h.app").c_str(), 0755); },
         "h-2.app"},
        {"a dangling link of the name is not followed", "h.app",
         [](const std::string& d) { EXPECT_EQ(symlink((d + "/elsewhere").c_str(), (d + "/h.app").c_str()), 0); },
         "h-2.app"},
        {"a dot in the handle: the number goes before .app", "jo.sample.app",
         [&](const std::string& d) { file(d, "jo.sample.app"); }, "jo.sample-2.app"},
        {"no handle", ".app", [&](const std::string& d) { file(d, ".app"); }, "-2.app"},
        {"another handle's numbered record is no reason to number", "h.app",
         [&](const std::string& d) { file(d, "g-2.app"); }, "h.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = MakeTempDir();
        const std::string dir = top + "/records";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        c.before(dir);
        const std::vector<std::string> before = FilesIn(dir);
        std::vector<std::string> contents;
        for (const std::string& n : before) contents.push_back(ReadWholeFile(dir + "/" + n));

        ASSERT_EQ(SaveInChild(dir, c.name, "answers", top + "/name"), 0);
        EXPECT_EQ(ReadWholeFile(top + "/name"), c.want);
        EXPECT_EQ(ReadWholeFile(dir + "/" + c.want), "answers\r\nthe end\r\n");
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(ReadWholeFile(dir + "/" + before[i]), contents[i]) << before[i];
        std::vector<std::string> want = before;
        want.push_back(c.want);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(FilesIn(dir), want) << "nothing else, no temporary file";
        EXPECT_FALSE(std::ifstream(dir + "/elsewhere")) << "the link was not followed";
    }
}

TEST(RecordsFolder, RecordsArePrivateWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const std::string top = MakeTempDir();
        ASSERT_EQ(SaveInChild(top, "h.app", "answers", top + "/../name-" + std::to_string(getpid()), mask), 0);
        struct stat st;
        ASSERT_EQ(stat((top + "/h.app").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST(RecordsFolder, AFailedWriteTakesNoName) {
    const std::string dir = MakeTempDir();
    const pid_t pid = fork();
    if (pid == 0) {
        StartFreshMachine();
        SetRecordsFolder(dir.c_str());
        struct rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        if (Create("h.app") != 0) _exit(98);
        for (int i = 0; i < 10; ++i) Line("a line that the disk will not all take");
        CloseTextFile();
        try {
            StopOnIoError();
        } catch (const SimEnded& e) {
            _exit(LastRecordName()[0] == '\0' ? e.code : 97);
        }
        _exit(96);
    }
    EXPECT_EQ(Wait(pid), 101);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "neither a record nor a temporary file";
}

// A fresh start in the same process (the simulation host starts one for each
// run) keeps the folder the host set and drops a record left half written:
// neither its temporary file nor its name survives, and the next record goes
// into the folder as the first did.
TEST(RecordsFolder, AFreshStartKeepsTheFolderAndDropsAHalfWrittenRecord) {
    const std::string dir = MakeTempDir();
    const pid_t pid = fork();
    if (pid == 0) {
        StartFreshMachine();
        SetRecordsFolder(dir.c_str());
        if (Create("h.app") != 0) _exit(98);
        Line("half of a record");
        StartFreshMachine();
        if (!RecordsKeptInFolder()) _exit(97);
        if (!FilesIn(dir).empty()) _exit(96);
        if (Create("h.app") != 0) _exit(95);
        Line("a whole record");
        CloseTextFile();
        try {
            StopOnIoError();
        } catch (const SimEnded& e) {
            _exit(e.code);
        }
        _exit(std::strcmp(LastRecordName(), "h.app") == 0 ? 0 : 94);
    }
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"h.app"});
    std::ifstream in(dir + "/h.app", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a whole record\r\n");
}

// Fifty applicants on one handle press Esc at the same moment: fifty whole
// records, h.app and h-2.app to h-50.app, each one applicant's.
TEST(RecordsFolder, FiftySavesRacingOnOneHandleLeaveFiftyWholeRecords) {
    constexpr int kSavers = 50;
    const std::string dir = MakeTempDir();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kSavers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            StartFreshMachine();
            SetRecordsFolder(dir.c_str());
            char c;
            // Every saver waits here until the gate opens for all at once.
            if (read(gate[0], &c, 1) != 0) _exit(90);
            if (Create("h.app") != 0) _exit(1);
            // Long enough to take several blocks, so writes interleave.
            for (int line = 0; line < 20; ++line)
                Line("applicant " + std::to_string(i) + " line " + std::to_string(line));
            CloseTextFile();
            try {
                StopOnIoError();
            } catch (const SimEnded& e) {
                _exit(e.code);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // the gate opens
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);

    std::vector<std::string> want = {"h.app"};
    for (int n = 2; n <= kSavers; ++n) want.push_back("h-" + std::to_string(n) + ".app");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesIn(dir), want);
    std::set<int> applicants;
    for (const std::string& name : FilesIn(dir)) {
        const std::string text = ReadWholeFile(dir + "/" + name);
        const int who = std::atoi(text.c_str() + std::strlen("applicant "));
        std::string whole;
        for (int line = 0; line < 20; ++line)
            whole += "applicant " + std::to_string(who) + " line " + std::to_string(line) + "\r\n";
        EXPECT_EQ(text, whole) << name;
        applicants.insert(who);
    }
    EXPECT_EQ(applicants.size(), static_cast<size_t>(kSavers)) << "every applicant's record is there";
}
