// Text files: the error codes the record's writer sees, and the run-time
// error report. Each case runs in a child process, since it changes the
// process's limits, user or current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_services.h"
#include "sim/host_sim.h"
#include "tests/sim_process.h"
#include "tests/support.h"

namespace {

// Runs body in a child with a fresh machine in dir; the child's exit status
// is body's result.
int InChild(const std::string& dir, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(200);
        StartFreshMachine();
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 250;
}

int Create(const char* name) { return CreateTextFile(reinterpret_cast<const uint8_t*>(name), int(strlen(name))); }
void Line(const char* text) { WriteTextLine(reinterpret_cast<const uint8_t*>(text), int(strlen(text))); }

bool CanDropRoot() {
    const pid_t pid = fork();
    if (pid == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Drops root in the child, so that permission bits refuse as they do for users.
void AsUnprivileged() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(201);
}

}  // namespace

TEST(TextFiles, WritesLinesWithCrLfAndReplacesTheName) {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/a.app") << "an older record";
    EXPECT_EQ(InChild(dir, [] {
        if (Create("a.app") != 0) return 1;
        Line("first");
        for (int i = 0; i < 30; ++i) Line("0123456789");  // several 128-byte blocks
        Line("");
        CloseTextFile();
        StopOnIoError();
        return 0;
    }), 0);
    std::string want = "first\r\n";
    for (int i = 0; i < 30; ++i) want += "0123456789\r\n";
    want += "\r\n";
    EXPECT_EQ(ReadWholeFile(dir + "/a.app"), want);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
}

TEST(TextFiles, CreateErrorCodes) {
    struct Case {
        const char* name;
        std::function<int(const std::string& dir)> body;
        int want;
    };
    const Case cases[] = {
        {"current directory removed: path not found",
         [](const std::string&) {
             mkdir("gone", 0755);
             if (chdir("gone") != 0 || rmdir("../gone") != 0) return 99;
             return Create("x.app");
         },
         3},
        {"too many open files",
         [](const std::string&) {
             struct rlimit lim{3, 3};
             setrlimit(RLIMIT_NOFILE, &lim);
             return Create("x.app");
         },
         4},
        {"a directory of that name: access denied",
         [](const std::string&) {
             mkdir("x.app", 0755);
             return Create("x.app");
         },
         5},
        {"a name longer than the file system takes is cut to 79 characters",
         [](const std::string&) {
             // Each of these is three bytes in the file name: 300 bytes in
             // all, 237 once cut.
             const std::string name(100, '\xDB');
             const int code = CreateTextFile(reinterpret_cast<const uint8_t*>(name.data()), int(name.size()));
             if (code != 0) return code;
             CloseTextFile();
             std::string cut;
             for (int i = 0; i < 79; ++i) cut += "\xE2\x96\x88";  // the full block in UTF-8
             return FilesIn(".") == std::vector<std::string>{cut} ? 0 : 99;
         },
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string dir = MakeTempDir();
        EXPECT_EQ(InChild(dir, [&] { return k.body(dir); }), k.want);
    }
}

// A disk with no free inode refuses the create with access denied, as DOS
// refuses a full directory: 101 is only ever a write's code. A tmpfs of one
// inode, mounted in a mount namespace of the child's own, is such a disk.
TEST(TextFiles, NoFreeInodeRefusesTheCreateWithAccessDenied) {
    constexpr int kCannotMount = 77;
    const std::string dir = MakeTempDir();
    const int code = InChild(dir, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "nr_inodes=1,size=64k") != 0 || chdir(dir.c_str()) != 0)
            return kCannotMount;
        const int created = Create("x.app");
        return std::strstr(LastCreateFailure(), "cannot create x.app") ? created : 98;
    });
    if (code == kCannotMount) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(code, 5);
}

TEST(TextFiles, ReadOnlyDirectoryAndFileAreRefused) {
    if (geteuid() == 0 && !CanDropRoot()) GTEST_SKIP() << "root cannot drop its rights here";
    const std::string dir = MakeTempDir();
    chmod(dir.c_str(), 0777);
    const std::string ro = dir + "/ro";
    mkdir(ro.c_str(), 0555);
    EXPECT_EQ(InChild(ro, [] {
        AsUnprivileged();
        return Create("x.app");
    }), 5);
    std::ofstream(dir + "/kept.app") << "kept";
    chmod((dir + "/kept.app").c_str(), 0444);
    EXPECT_EQ(InChild(dir, [] {
        AsUnprivileged();
        return Create("kept.app");
    }), 5);
    EXPECT_EQ(ReadWholeFile(dir + "/kept.app"), "kept");

    // A directory that can be written but not read (so not opened to be
    // synced) still takes the record.
    const std::string wx = dir + "/wx";
    mkdir(wx.c_str(), 0333);
    chmod(wx.c_str(), 0333);
    EXPECT_EQ(InChild(wx, [] {
        AsUnprivileged();
        if (Create("w.app") != 0) return 1;
        Line("kept");
        CloseTextFile();
        StopOnIoError();
        return 0;
    }), 0);
    EXPECT_EQ(ReadWholeFile(wx + "/w.app"), "kept\r\n");
}

// The host is told of a file once it is complete in its place, and of no
// other: not of one that could not be created, nor of one whose write failed.
TEST(TextFiles, TheHostIsToldOfAFileOnlyOnceItIsInPlace) {
    struct Case {
        const char* what;
        const char* name;
        bool fillTheDisk;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"complete", "n.app", false, {"n.app"}},
        {"not created: a directory of the name", "taken.app", false, {}},
        {"the write failed", "n.app", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeTempDir();
        mkdir((dir + "/taken.app").c_str(), 0755);
        const std::string toldFile = dir + "/../told-" + std::to_string(getpid());
        InChild(dir, [&] {
            if (c.fillTheDisk) {
                struct rlimit lim{20, 20};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            std::ofstream told(toldFile);
            if (Create(c.name) == 0) {
                try {
                    Line("a line that is longer than twenty bytes");
                    CloseTextFile();
                    // A file told complete is there, whole, when it is told.
                    for (const std::string& name : SimFilesWritten()) told << name << " " << ReadWholeFile(name).size() << "\n";
                    StopOnIoError();
                } catch (const SimEnded&) {
                }
            }
            for (const std::string& name : SimFilesWritten()) told << name << "\n";
            return 0;
        });
        std::vector<std::string> expected;
        for (const std::string& name : c.told) expected.push_back(name + " 41");
        for (const std::string& name : c.told) expected.push_back(name);
        std::vector<std::string> lines;
        std::istringstream in(ReadWholeFile(toldFile));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, expected);
        std::remove(toldFile.c_str());
    }
}

TEST(TextFiles, FailedWriteEndsWithTheReportAndLosesNothing) {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/r.app") << "an earlier record";
    const std::string reportFile = dir + "/../report-" + std::to_string(getpid());
    const int status = InChild(dir, [&] {
        struct rlimit lim{200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
        if (Create("r.app") != 0) return 98;
        for (int i = 0; i < 40; ++i) {
            Line("a line that the disk will not all take");
            try {
                StopOnIoError();
            } catch (const SimEnded& e) {
                std::ofstream(reportFile) << ToldAtEnd(1);
                return e.code;
            }
        }
        return 97;
    });
    EXPECT_EQ(status, 101);
    const std::string report = ReadWholeFile(reportFile);
    EXPECT_TRUE(std::regex_match(report, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << report;
    EXPECT_EQ(ReadWholeFile(dir + "/r.app"), "an earlier record");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r.app"}) << "no temporary file is left";
}

// The report's place names the call site: the same site gives the same place
// in every run, another site another place.
TEST(TextFiles, TheReportsPlaceIsTheCallSite) {
    const std::string dir = MakeTempDir();
    const std::string reportFile = dir + "/../site-report-" + std::to_string(getpid());
    const auto reportFrom = [&](int site) {
        const int status = InChild(dir, [&] {
            struct rlimit lim{100, 100};
            setrlimit(RLIMIT_FSIZE, &lim);
            if (Create("s.app") != 0) return 98;
            for (int i = 0; i < 10; ++i) Line("a line that the disk will not all take");
            CloseTextFile();
            try {
                if (site == 1)
                    StopOnIoError();
                else
                    StopOnIoError();
            } catch (const SimEnded& e) {
                std::ofstream(reportFile) << ToldAtEnd(1);
                return e.code;
            }
            return 97;
        });
        EXPECT_EQ(status, 101);
        return ReadWholeFile(reportFile);
    };
    const std::string first = reportFrom(1);
    EXPECT_TRUE(std::regex_match(first, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << first;
    EXPECT_EQ(reportFrom(1), first);
    EXPECT_NE(reportFrom(2), first);
}

// A name taken by a directory after the create (the rename onto it fails) is
// a failed save with the report, never a record thanked for and lost.
TEST(TextFiles, RenameRefusedAtTheCloseEndsWithTheReport) {
    const std::string dir = MakeTempDir();
    const int status = InChild(dir, [] {
        if (Create("d.app") != 0) return 1;
        Line("a record with nowhere to go");
        if (mkdir("d.app", 0755) != 0 || close(open("d.app/in-the-way", O_CREAT | O_WRONLY, 0644)) != 0) return 2;
        CloseTextFile();
        try {
            StopOnIoError();
        } catch (const SimEnded& e) {
            return e.code;
        }
        return 97;
    });
    EXPECT_NE(status, 97) << "the failed rename was taken as saved";
    EXPECT_NE(status, 0);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"d.app"}) << "no temporary file is left";
}
