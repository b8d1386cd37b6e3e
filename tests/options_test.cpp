// The options of both commands, as a person or a script meets them: run as
// processes with no controlling terminal, standard input from /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim_process.h"  // MakeTempDir, ReadWholeFile

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a program in a new session (so it has no terminal) in an empty folder.
Outcome RunDetached(const char* binary, const std::vector<std::string>& args) {
    const std::string dir = MakeTempDir(), scratch = MakeTempDir();
    const std::string outPath = scratch + "/stdout", errPath = scratch + "/stderr";
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        // No desktop either: without a terminal but with a display the
        // program opens its window.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || chdir(dir.c_str()) != 0) _exit(127);
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadWholeFile(outPath);
    o.err = ReadWholeFile(errPath);
    return o;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

#ifdef TOVASKEL_HAVE_WINDOW
constexpr bool kHaveWindow = true;
#else
constexpr bool kHaveWindow = false;
#endif

}  // namespace

TEST(CommandOptions, OutputsAndExitStatuses) {
    const char* app = TOVASKEL_APP_BINARY;
    const char* sim = TOVASKEL_SIM_BINARY;
    const std::string appUsage = "Usage: tovaskel-apply [OPTION]\n";
    struct Case {
        const char* binary;
        std::vector<std::string> args;
        int status;
        std::string out;  // what standard output begins with ("" for nothing at all)
        std::string err;  // what standard error begins with ("" for nothing at all)
    };
    const Case cases[] = {
        {app, {"--help"}, 0, appUsage, ""},
        {app, {"-h"}, 0, appUsage, ""},
        {app, {"--version"}, 0, "tovaskel-apply " TOVASKEL_VERSION "\n", ""},
        {app, {"--bogus"}, 2, "", "tovaskel-apply: unknown option '--bogus'\n" + appUsage},
        {app, {"-x"}, 2, "", "tovaskel-apply: unknown option '-x'\n" + appUsage},
        {app, {"josample"}, 2, "", "tovaskel-apply: unexpected argument 'josample'\n" + appUsage},
        {app, {"--help", "--bogus"}, 0, appUsage, ""},
        {app, {"--version="}, 2, "", "tovaskel-apply: unknown option '--version='\n"},
        // With no argument it runs, and without a terminal it says so.
        {app, {}, 1, "", "tovaskel-apply: this program needs a terminal ("},
        // The service's options: values it cannot use, and what they need.
        {app, {"--records"}, 2, "", "tovaskel-apply: --records needs a value\n" + appUsage},
        {app, {"--records", ""}, 2, "", "tovaskel-apply: --records needs a value\n" + appUsage},
        {app, {"--idle-limit", "ten"}, 2, "",
         "tovaskel-apply: --idle-limit needs a number of minutes from 0 to 10080\n" + appUsage},
        {app, {"--time-limit", "-1"}, 2, "",
         "tovaskel-apply: --time-limit needs a number of minutes from 0 to 10080\n" + appUsage},
        {app, {"--time-limit", "nan"}, 2, "",
         "tovaskel-apply: --time-limit needs a number of minutes from 0 to 10080\n" + appUsage},
        {app, {"--records", ".", "--max-sessions", "0"}, 2, "",
         "tovaskel-apply: --max-sessions needs a whole number from 1 to 100000\n" + appUsage},
        {app, {"--max-sessions", "2"}, 2, "", "tovaskel-apply: --max-sessions needs --records DIR\n" + appUsage},
        {app, {"--records", "missing"}, 2, "", "tovaskel-apply: cannot keep records in missing: No such file or directory\n"},
        {app, {"--records", "/dev/null"}, 2, "", "tovaskel-apply: cannot keep records in /dev/null: Not a directory\n"},
        {app, {"--log", "/nonexistent/log"}, 2, "",
         "tovaskel-apply: cannot write the log /nonexistent/log: No such file or directory\n"},
        {app, {"--records", ".", "--idle-limit", "0.5", "--time-limit", "30", "--log", "log", "--max-sessions", "3"}, 1,
         "", "tovaskel-apply: this program needs a terminal ("},
        // A door with nothing on standard input: the offers, and the
        // connection found ended, a hang-up.
        {app, {"--door"}, 129, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f", ""},
        {app, {"--dropfile"}, 2, "", "tovaskel-apply: --dropfile needs a value\n" + appUsage},
        {app, {"--door", "--dropfile", "DOOR32.SYS"}, 2, "",
         "tovaskel-apply: cannot use the drop file DOOR32.SYS: No such file or directory\n"},
        {app, {"--dropfile", "DOOR32.SYS", "--help"}, 0, appUsage, ""},
        {sim, {"--help"}, 0, "Usage: tovaskel-apply-sim [OPTION]...\n", ""},
        {sim, {"-h"}, 0, "Usage: tovaskel-apply-sim [OPTION]...\n", ""},
        {sim, {"--version"}, 0, "tovaskel-apply-sim " TOVASKEL_VERSION "\n", ""},
        {sim, {"--bogus"}, 2, "", "tovaskel-apply-sim: unknown argument --bogus\nusage: tovaskel-apply-sim "},
        // The simulation needs no terminal: the whole program, no keys.
        {sim, {}, 124, "", ""},
    };
    for (const Case& c : cases) {
        std::string label = c.binary == app ? "tovaskel-apply" : "tovaskel-apply-sim";
        for (const std::string& a : c.args) label += " " + a;
        const Outcome o = RunDetached(c.binary, c.args);
        EXPECT_EQ(o.status, c.status) << label;
        EXPECT_TRUE(c.out.empty() ? o.out.empty() : StartsWith(o.out, c.out)) << label << "\n" << o.out;
        EXPECT_TRUE(c.err.empty() ? o.err.empty() : StartsWith(o.err, c.err)) << label << "\n" << o.err;
        if (c.args.size() == 1 && c.args[0] == "--version") {
            EXPECT_EQ(o.out, c.out) << label;  // one line and nothing more
        }
    }
}

// A session of the service that finds no terminal (a command or scp sent
// to the forced command) is logged as well, with its status.
TEST(CommandOptions, NoTerminalIsLoggedAsTheSessionsEnd) {
    const std::string log = MakeTempDir() + "/log";
    const Outcome o = RunDetached(TOVASKEL_APP_BINARY, {"--log", log});
    EXPECT_EQ(o.status, 1);
    const std::string line = ReadWholeFile(log);
    EXPECT_NE(line.find(" outcome=\"error 1\" record=\"\" status=1 seconds="), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

TEST(CommandOptions, WindowIsOfferedOnlyWhereItIsBuilt) {
    const Outcome help = RunDetached(TOVASKEL_APP_BINARY, {"--help"});
    EXPECT_EQ(help.out.find("--window") != std::string::npos, kHaveWindow);
    if (!kHaveWindow) {
        EXPECT_EQ(RunDetached(TOVASKEL_APP_BINARY, {"--window"}).status, 2);
    }
}

TEST(CommandOptions, HelpFitsAnEightyColumnTerminal) {
    for (const char* binary : {TOVASKEL_APP_BINARY, TOVASKEL_SIM_BINARY}) {
        std::istringstream lines(RunDetached(binary, {"--help"}).out);
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << binary << ": " << line;
    }
}

// Every option in the README's table of the simulation driver is in its
// --help and its manual page.
TEST(CommandOptions, SimulationOptionsOfTheReadmeAreDocumented) {
    const std::string readme = ReadWholeFile(TOVASKEL_SOURCE_DIR "/README.md");
    const std::string manual = ReadWholeFile(TOVASKEL_SOURCE_DIR "/docs/man/tovaskel-apply-sim.1.in");
    const std::string help = RunDetached(TOVASKEL_SIM_BINARY, {"--help"}).out;
    // The driver's own table: from its section's heading to the next one.
    const size_t from = readme.find("\n## The simulation driver\n");
    ASSERT_NE(from, std::string::npos);
    std::istringstream lines(readme.substr(from, readme.find("\n## ", from + 1) - from));
    std::string line;
    int options = 0;
    while (std::getline(lines, line)) {
        if (!StartsWith(line, "| `--")) continue;
        const std::string option = line.substr(3, line.find_first_of(" `", 3) - 3);
        ++options;
        EXPECT_NE(help.find("  " + option + " "), std::string::npos) << option;
        std::string roff;  // the man page writes each - as \-
        for (char ch : option) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(manual.find(".BI " + roff + " "), std::string::npos) << option;
    }
    EXPECT_GE(options, 10);
}
