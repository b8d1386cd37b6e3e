// The simulation driver's stricter edges: the values an initial screen may
// hold, and what counts as waiting for keys that have run out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/sim_process.h"

namespace {

// An initial screen of blanks with one value put in at `where`: the first
// cell's code, attribute, or a cursor field.
std::string InitialWith(const std::string& dir, const std::string& where, const std::string& value) {
    std::string json = "{\"cells\": [";
    for (int r = 0; r < 25; ++r) {
        json += r ? ",[" : "[";
        for (int c = 0; c < 80; ++c) {
            std::string code = "32", attr = "7";
            if (r == 0 && c == 0 && where == "code") code = value;
            if (r == 0 && c == 0 && where == "attribute") attr = value;
            json += (c ? ",[" : "[") + code + "," + attr + "]";
        }
        json += "]";
    }
    const std::string column = where == "column" ? value : "1";
    const std::string start = where == "start" ? value : "6";
    json += "], \"cursor\": {\"column\": " + column + ", \"row\": 1, \"start\": " + start + ", \"end\": 7}}";
    const std::string path = dir + "/initial.json";
    std::ofstream(path) << json;
    return path;
}

TEST(InitialScreen, OnlyWholeNumbersInRangeAreTaken) {
    const struct {
        const char* where;
        const char* value;
        bool taken;
    } cases[] = {
        {"code", "65", true},          {"code", "255", true},       {"code", "0", true},
        {"code", "-0", true},          {"code", "256", false},      {"code", "255.9", false},
        {"code", "1e308", false},      {"code", "-0.5", false},     {"code", "1E2", false},
        {"code", "-1", false},         {"code", "99999999999999999999999", false},
        {"code", "+5", false},         {"code", "", false},         {"attribute", "31.0", false},
        {"attribute", "128", true},    {"column", "80", true},      {"column", "2.5", false},
        {"column", "81", false},       {"start", "1e1", false},     {"start", "32", true},
    };
    for (const auto& c : cases) {
        const std::string dir = MakeTempDir();
        const SimResult r = RunSim({{"--screen", "0", "--initial", InitialWith(dir, c.where, c.value)}, dir});
        EXPECT_EQ(r.status, c.taken ? 0 : 2) << c.where << " " << c.value << ": " << r.err;
        if (!c.taken) {
            EXPECT_NE(r.err.find("initial screen"), std::string::npos) << r.err;
        }
    }
}

// The driver's inputs at their hostile edges: each is taken, or refused with
// status 2 and a message, never a crash or a read without end.
TEST(DriverInputs, HostileFilesAreRefusedWithAMessage) {
    const std::string dir = MakeTempDir();
    const std::string good = ReadWholeFile(InitialWith(dir, "code", "65"));
    ASSERT_EQ(good.back(), '}');
    // The screen with one more member, whose value nests `depth` arrays deep.
    auto nested = [&](size_t depth) {
        return good.substr(0, good.size() - 1) + ", \"extra\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* message;  // in the error output when refused; nullptr when taken
    } cases[] = {
        {"the screen as written", {"--initial", file("good.json", good)}, nullptr},
        {"a member nested 60 deep", {"--initial", file("deep60.json", nested(60))}, nullptr},
        {"a member nested 100,000 deep", {"--initial", file("deep.json", nested(100000))}, "nested more than"},
        {"an unclosed nesting", {"--initial", file("open.json", good.substr(0, good.size() - 1) + ", \"x\": " + std::string(100000, '{'))}, "initial screen"},
        {"blanks after the brace", {"--initial", file("blanks.json", good + "\n \t\r\n")}, nullptr},
        {"text after the brace", {"--initial", file("text.json", good + "x")}, "after the closing brace"},
        {"a second brace", {"--initial", file("brace.json", good + "}")}, "after the closing brace"},
        {"a second screen", {"--initial", file("two.json", good + good)}, "after the closing brace"},
        {"over a MiB", {"--initial", file("big.json", good + std::string(1 << 20, ' '))}, "larger than 1 MiB"},
        {"/dev/zero as the screen", {"--initial", "/dev/zero"}, "larger than 1 MiB"},
        {"/dev/zero as ANSI", {"--ansi", "/dev/zero"}, "larger than 16 MiB"},
        {"a missing file", {"--ansi", dir + "/none.ans"}, "cannot read"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "--initial") args.insert(args.begin(), {"--screen", "0"});
        const SimResult r = RunSim({args, dir});
        EXPECT_EQ(r.status, c.message ? 2 : 0) << c.what << ": " << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        } else {
            EXPECT_EQ(r.screen.Char(1, 1), 'A') << c.what;
        }
    }
}

// Every output that cannot be written whole is status 2 with a message, not
// a file cut short and status 0.
TEST(DriverOutputs, AnOutputThatCannotBeWrittenIsStatusTwo) {
    for (const char* flag : {"--trace", "--terminal-bytes", "--json", "--png"}) {
        SimRun run{{"--screen", "1", flag, "/dev/full"}};
        run.json = false;
        const SimResult r = RunSim(run);
        EXPECT_EQ(r.status, 2) << flag;
        EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << flag << ": " << r.err;
    }
}

TEST(IdleEnd, PausesThatWaitForNoKeyRunTheirCourse) {
    // 300 bells of 250 virtual ms each, with no key waited for: the file is
    // played to its end, 75 virtual seconds, and the run ends normally.
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/bells.ans") << std::string(300, '\a');
    const SimResult bells = RunSim({{"--ansi", dir + "/bells.ans"}, dir});
    EXPECT_EQ(bells.status, 0) << bells.err;
    EXPECT_EQ(bells.screen.virtualMs, 75000);

    // The title menu waiting for keys that never come still ends with 124.
    const SimResult menu = RunSim({{"--key-gap", "100"}});
    EXPECT_EQ(menu.status, 124);
    EXPECT_EQ(menu.screen.virtualMs, 60000);
}

}  // namespace
