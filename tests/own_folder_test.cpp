// Where the terminal program finds itself, and so the window program beside
// it, on systems that do not say where a program is: from argv[0] and PATH,
// as a shell found it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "terminal/own_folder.h"
#include "tests/sim_process.h"  // MakeTempDir

namespace {

void WriteProgram(const std::string& path, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// An absolute path ending in '/' that reaches the expected folder (through
// whatever links and "..").
bool SameFolder(const std::string& folder, const std::string& expected) {
    struct stat a, b;
    return folder.front() == '/' && folder.back() == '/' && stat(folder.c_str(), &a) == 0 &&
           stat(expected.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A tree of programs: bin/ holds the real one, links/ a link to it, chain/ a
// link to that link, data/ a file of the name that is not executable, dirs/
// a folder of the name.
class CommandFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(realpath(MakeTempDir().c_str(), real), nullptr);
        root_ = real;
        for (const char* d : {"/bin", "/links", "/chain", "/data", "/dirs", "/dirs/tovaskel-apply", "/empty"})
            ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
        WriteProgram(root_ + "/bin/tovaskel-apply", 0755);
        WriteProgram(root_ + "/data/tovaskel-apply", 0644);
        ASSERT_EQ(symlink("../bin/tovaskel-apply", (root_ + "/links/tovaskel-apply").c_str()), 0);
        ASSERT_EQ(symlink((root_ + "/links/tovaskel-apply").c_str(), (root_ + "/chain/tovaskel-apply").c_str()), 0);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd_.c_str()), 0); }

    std::string root_, cwd_;
};

TEST_F(CommandFolder, FoundFromTheCommandAsAShellFoundIt) {
    struct Case {
        const char* what;
        std::string command, path, workDir;
        const char* folder;  // under root_; nullptr: not found
    };
    const std::string r = root_;
    const Case cases[] = {
        {"an absolute name", r + "/bin/tovaskel-apply", "", "/", "/bin/"},
        {"a name relative to the current folder", "bin/tovaskel-apply", "", r, "/bin/"},
        {"./ and a name", "./tovaskel-apply", "", r + "/bin", "/bin/"},
        {"a link, followed to the real file", r + "/links/tovaskel-apply", "", "/", "/bin/"},
        {"a link to a link", r + "/chain/tovaskel-apply", "", "/", "/bin/"},
        {"a relative name through a link", "chain/tovaskel-apply", "", r, "/bin/"},
        {"a bare name in PATH", "tovaskel-apply", "/nonexistent:" + r + "/bin", "/", "/bin/"},
        {"a bare name through a link in PATH", "tovaskel-apply", r + "/links:" + r + "/bin", "/", "/bin/"},
        {"PATH's empty entry is the current folder", "tovaskel-apply", r + "/empty::/nonexistent", r + "/bin",
         "/bin/"},
        {"a file that is not executable, and a folder, are passed over", "tovaskel-apply",
         r + "/data:" + r + "/dirs:" + r + "/bin", "/", "/bin/"},
        {"a bare name not in PATH", "tovaskel-apply", r + "/empty:" + r + "/data", r + "/bin", nullptr},
        {"a name that names nothing", r + "/empty/tovaskel-apply", r + "/bin", "/", nullptr},
        {"a folder's name", r + "/dirs/tovaskel-apply", "", "/", nullptr},
        {"no name at all", "", r + "/bin", "/", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chdir(c.workDir.c_str()), 0);
        char folder[PATH_MAX] = "";
        const bool found = FolderOfCommand(c.command.c_str(), c.path.c_str(), folder);
        EXPECT_EQ(found, c.folder != nullptr) << c.what;
        if (found && c.folder) {
            EXPECT_TRUE(SameFolder(folder, r + c.folder)) << c.what << ": " << folder;
        }
    }
}

TEST_F(CommandFolder, WithNoPathABareNameIsNotFound) {
    ASSERT_EQ(chdir((root_ + "/bin").c_str()), 0);
    char folder[PATH_MAX];
    EXPECT_FALSE(FolderOfCommand("tovaskel-apply", nullptr, folder));
}

}  // namespace
