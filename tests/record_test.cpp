// Where the record lands and what happens to what is already there, in whole
// runs of the program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "tests/app_support.h"
#include "tests/sim_process.h"

using namespace app_test;

namespace {

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
    return names;
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The keys of a run that types a name and a handle and then presses Esc.
std::string KeysFor(const std::string& handle) { return "<enter>Jo<enter>" + handle + "<esc>"; }

SimResult RunIn(const std::string& dir, const std::string& keys, long fileSizeLimit = -1) {
    SimRun run = ProgramRun(keys, dir);
    run.fileSizeLimit = fileSizeLimit;
    return RunSim(run);
}

struct NameCase {
    const char* name;
    std::string keys;      // the handle as a key script
    std::string handle;    // as the record holds it (code page 437)
    std::string fileName;  // as the file system holds it
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class RecordName : public testing::TestWithParam<NameCase> {};

// The record lands in the current directory whatever the handle says; the
// record keeps the handle as typed.
TEST_P(RecordName, StaysInTheCurrentDirectory) {
    const NameCase& c = GetParam();
    const std::string base = MakeTempDir();
    const std::string dir = base + "/work";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const SimResult r = RunIn(dir, KeysFor(c.keys));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Entries(dir), std::set<std::string>{c.fileName});
    EXPECT_EQ(Entries(base), std::set<std::string>{"work"});
    EXPECT_EQ(ReadWholeFile(dir + "/" + c.fileName), ExpectedRecord({"Jo", c.handle}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordName,
                         testing::Values(NameCase{"SlashAndDots", "../up", "../up", ".._up.app"},
                                         NameCase{"DotsBetweenSlashes", "a/../b", "a/../b", "a_.._b.app"},
                                         NameCase{"OnlyASlash", "/", "/", "_.app"},
                                         // o umlaut is 0x94 in code page 437, U+00F6 on the disk.
                                         NameCase{"Cp437Letters", "J\xC3\xB6rg", "J\x94rg", "J\xC3\xB6rg.app"}),
                         [](const testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

TEST(Record, ReplacesAnExistingFile) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/josample.app", std::string(1000, 'x'));
    ASSERT_EQ(RunIn(dir, KeysFor("josample")).status, 0);
    EXPECT_EQ(ReadWholeFile(dir + "/josample.app"), ExpectedRecord({"Jo", "josample"}));
    EXPECT_EQ(Entries(dir), std::set<std::string>{"josample.app"});
}

// A link of the record's name is replaced by the record; what it pointed at
// stays as it was.
TEST(Record, ReplacesALinkWithoutFollowingIt) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/target.txt", "keep me");
    ASSERT_EQ(symlink("target.txt", (dir + "/josample.app").c_str()), 0);
    ASSERT_EQ(RunIn(dir, KeysFor("josample")).status, 0);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/josample.app").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadWholeFile(dir + "/josample.app"), ExpectedRecord({"Jo", "josample"}));
    EXPECT_EQ(ReadWholeFile(dir + "/target.txt"), "keep me");
}

bool CanCreateIn(const std::string& dir) {
    const std::string probe = dir + "/probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Makes dir refuse new files. Permission bits do that unless the tests run
// as root; then a read-only bind mount does, in a mount namespace of this
// test process's own so that nobody else sees it.
bool MakeReadOnly(const std::string& dir) {
    chmod(dir.c_str(), 0555);
    if (!CanCreateIn(dir)) return true;
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return false;
    return !CanCreateIn(dir);
}

// A record that cannot be created: back to the system with no message on the
// screen, but the error code as exit code and the reason on standard error.
TEST(Record, ReadOnlyDirectoryEndsWithTheCreateError) {
    const std::string dir = MakeTempDir();
    if (!MakeReadOnly(dir))
        GTEST_SKIP() << "nothing here refuses to create a file in " << dir
                     << " (running as root without the right to mount a read-only bind)";
    const SimResult r = RunIn(dir, KeysFor("josample"));
    umount2(dir.c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.screen.exitCode, 5);
    EXPECT_NE(r.err.find("tovaskel-apply: cannot create josample.app: "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Entries(dir).empty());
}

// A write that fails half way ends with the run-time error report; the
// earlier record of that name is kept and nothing else is left behind.
TEST(Record, FailedWriteKeepsTheEarlierFile) {
    const std::string dir = MakeTempDir();
    const std::string earlier = "an earlier record\r\n";
    WriteFile(dir + "/josample.app", earlier);
    // More than one 128-byte block, so the first block written fails.
    const std::string keys = "<enter>Jo Sample<enter>josample<enter>jo@example.org<enter>19<enter>555-0142<esc>";
    const SimResult r = RunIn(dir, keys, 64);
    EXPECT_EQ(r.screen.exitCode, 101);
    EXPECT_EQ(r.out.rfind("Runtime error 101 at ", 0), 0u) << r.out;
    EXPECT_EQ(ReadWholeFile(dir + "/josample.app"), earlier);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"josample.app"});
}

}  // namespace
