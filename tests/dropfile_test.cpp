// The DOOR32.SYS reader: what a board writes, and what cannot be used.
#include <gtest/gtest.h>

#include <string>

#include "terminal/dropfile.h"
#include "tests/sim_process.h"  // MakeTempDir

namespace {

// A caller on node 3 with 45 minutes left, as a board writes it.
const std::string kMystic =
    "2\r\n"
    "7\r\n"
    "38400\r\n"
    "Mystic BBS 1.12\r\n"
    "17\r\n"
    "Jo Sample\r\n"
    "josample\r\n"
    "20\r\n"
    "45\r\n"
    "1\r\n"
    "3\r\n";

}  // namespace

// The numbers in kMystic all differ, so a field filled from the wrong line shows up as a wrong
// value: the ninth line gives minutesLeft 45, the eleventh gives node 3.
TEST(DropFile, ReadsWhatABoardWrites) {
    DropFile d;
    const char* why = nullptr;
    // An assertion that ends the test here, since the fields below are worth comparing only after
    // a successful parse.
    ASSERT_TRUE(ParseDropFile(kMystic.data(), kMystic.size(), d, why)) << why;
    EXPECT_EQ(d.commType, 2);
    EXPECT_EQ(d.commHandle, 7);
    EXPECT_EQ(d.baud, 38400);
    EXPECT_STREQ(d.board, "Mystic BBS 1.12");
    EXPECT_EQ(d.userRecord, 17);
    EXPECT_STREQ(d.realName, "Jo Sample");
    EXPECT_STREQ(d.handle, "josample");
    EXPECT_EQ(d.security, 20);
    EXPECT_EQ(d.minutesLeft, 45);
    EXPECT_EQ(d.emulation, DropEmulation::Ansi);
    EXPECT_EQ(d.node, 3);
}

TEST(DropFile, LinesAsBoardsEndThem) {
    // For a row with usable false the four fields after it are fillers: the loop moves on before
    // comparing them.
    struct Case {
        const char* what;
        std::string text;
        bool usable;
        int minutesLeft, emulation, node;
        std::string handle;
    };
    // The rows show which lines are strict. Minutes left, emulation and node must be usable
    // numbers, while "telnet", "fast", "?" and "-" in the other number lines still leave a usable
    // file. Blanks go from the ends of a value but stay inside it, and the escape byte in a name
    // becomes one '?', so "j\x1b[2Jo" reads as "j?[2Jo".
    const Case cases[] = {
        {"CR LF", kMystic, true, 45, 1, 3, "josample"},
        {"LF alone, no end on the last line", "0\n0\n0\nSome BBS\n1\nA B\nab\n10\n5\n0\n1", true, 5, 0, 1, "ab"},
        {"blanks around the values", "2\r\n 7 \r\n0\r\nX\r\n1\r\nA\r\n  spaced out \r\n0\r\n 60\t\r\n4 \r\n12\r\n", true, 60, 4, 12,
         "spaced out"},
        {"lines after the eleventh are left alone", kMystic + "extra\r\nmore\r\n", true, 45, 1, 3, "josample"},
        {"a control character in a name", "2\n7\n0\nX\n1\nA\nj\x1b[2Jo\n0\n9\n1\n2\n", true, 9, 1, 2, "j?[2Jo"},
        {"a number for the log that is none", "telnet\n7\nfast\nX\n?\nA\nj\n-\n9\n1\n2\n", true, 9, 1, 2, "j"},
        {"ten lines", "2\n7\n0\nX\n1\nA\nj\n0\n9\n1\n", false, 0, 0, 0, ""},
        {"empty", "", false, 0, 0, 0, ""},
        {"minutes left not a number", "2\n7\n0\nX\n1\nA\nj\n0\nlots\n1\n2\n", false, 0, 0, 0, ""},
        {"minutes left below 0", "2\n7\n0\nX\n1\nA\nj\n0\n-5\n1\n2\n", false, 0, 0, 0, ""},
        {"minutes left too long a number", "2\n7\n0\nX\n1\nA\nj\n0\n99999999999\n1\n2\n", false, 0, 0, 0, ""},
        {"emulation 5", "2\n7\n0\nX\n1\nA\nj\n0\n9\n5\n2\n", false, 0, 0, 0, ""},
        {"no node", "2\n7\n0\nX\n1\nA\nj\n0\n9\n1\n\n", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that neither a field nor a reason left by the row before can
        // satisfy a check.
        DropFile d;
        const char* why = nullptr;
        const bool usable = ParseDropFile(c.text.data(), c.text.size(), d, why);
        EXPECT_EQ(usable, c.usable) << c.what;
        if (!usable) {
            // A refusal must also set the reason, which was null before the call.
            EXPECT_NE(why, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(d.minutesLeft, c.minutesLeft) << c.what;
        // The table holds the number as it stands in the file, and a scoped enum does not convert
        // to int by itself.
        EXPECT_EQ(static_cast<int>(d.emulation), c.emulation) << c.what;
        EXPECT_EQ(d.node, c.node) << c.what;
        EXPECT_EQ(d.handle, c.handle) << c.what;
    }
}

TEST(DropFile, ReadFromDisk) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/DOOR32.SYS";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kMystic.data(), 1, kMystic.size(), f);
    // Closing flushes the buffered bytes; until then the reader could find the file empty.
    std::fclose(f);
    DropFile d;
    const char* why = nullptr;
    EXPECT_TRUE(ReadDropFile(path.c_str(), d, why)) << why;
    EXPECT_EQ(d.node, 3);

    EXPECT_FALSE(ReadDropFile((dir + "/missing").c_str(), d, why));
    // This is the system's own text for ENOENT.
    EXPECT_STREQ(why, "No such file or directory");
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open proves nothing here.
    EXPECT_FALSE(ReadDropFile(dir.c_str(), d, why));  // a folder

    // Opening with "wb" empties the good file first, so only the oversized content remains.
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One byte more than kDropFileBytes, the smallest size above that bound.
    const std::string big(kDropFileBytes + 1, '1');
    std::fwrite(big.data(), 1, big.size(), f);
    std::fclose(f);
    EXPECT_FALSE(ReadDropFile(path.c_str(), d, why));
}
