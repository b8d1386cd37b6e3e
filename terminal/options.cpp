/*
 * Turns the command line into the one Options object that the rest of the program reads through
 * CommandLineOptions. The loop in ReadCommandLine stores each option as it meets it, with numbers
 * checked by Minutes and Count; what depends on more than one option waits until the loop is over.
 * A drop file is applied last, over the limits already stored. Bad input doesn't return to the
 * caller: the process ends there, so whoever reads Options afterwards finds only values that
 * passed the checks.
 */
#include "terminal/options.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/dropfile.h"

namespace {

// One text for both --help and refusals. Its figures are typed by hand, so the default of 10
// minutes has to change together with kServiceIdleLimitMs.
constexpr char kUsage[] =
    "Usage: tovaskel-apply [OPTION]\n"
    "The application form of the art group tovaskel: three ANSI art screens, a\n"
    "title menu with a scrolling message and a fifteen-field form, on an emulated\n"
    "VGA text console in this terminal (80 x 24 or larger).\n"
    "\n"
    "Keys: Up and Down choose on the title menu, Enter acts. In the form Enter ends\n"
    "a line and Esc saves what has been typed so far. Ctrl-C ends the program,\n"
    "Ctrl-Z suspends it.\n"
    "\n"
    "The record is written to the current directory as HANDLE.app: 16 lines of\n"
    "code page 437 text, each ending with CR LF.\n"
    "\n"
    "Options:\n"
#ifdef TOVASKEL_HAVE_WINDOW
    "      --window   show the program in a window of its own (--window --help\n"
    "                 lists the window's options)\n"
#endif
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Serving applicants (the program as a service, over SSH or telnet):\n"
    "      --records DIR     write the record into DIR, never replacing one there:\n"
    "                        HANDLE.app, else HANDLE-2.app, HANDLE-3.app ...,\n"
    "                        readable by this user only\n"
    "      --idle-limit MIN  end the session after MIN minutes without a key\n"
    "                        (default 10 with --records or --door, else none;\n"
    "                        0 for none)\n"
    "      --time-limit MIN  end the session MIN minutes after it began\n"
    "      --log FILE        append one line per session to FILE\n"
    "      --max-sessions N  at most N sessions at once share DIR\n"
    "      --door            the applicant's connection is on standard input and\n"
    "                        output (a socket or pipe from systemd, inetd, socat\n"
    "                        or a board), spoken as telnet to an ANSI-BBS terminal\n"
    "      --dropfile FILE   a board's DOOR32.SYS: the caller's time left limits\n"
    "                        the session; a plain ASCII caller is told the form\n"
    "                        needs ANSI\n"
    "\n"
    "Exit status:\n"
    "  0          the program ended as it should\n"
    "  1          there is no terminal to run in, or the drop file's caller has\n"
    "             plain ASCII\n"
    "  2          an option it does not know, a value it cannot use, --door on a\n"
    "             terminal, or a drop file it cannot use\n"
    "  3, 4, 5    the record could not be created (path not found, too many open\n"
    "             files, access denied); a line on standard error says why\n"
    "  101, 103, 162\n"
    "             writing the record failed (disk full, file not open, I/O error);\n"
    "             the run-time error report is left in the terminal\n"
    "  75         all the places of --max-sessions are taken\n"
    "  124        the idle or time limit ended the session; nothing was saved\n"
    "  128+N      ended by signal N (130 for Ctrl-C, 129 when the terminal goes)\n";

// 10080 minutes, the figure that the message in Minutes spells out.
constexpr double kMostMinutes = 7 * 24 * 60;  // a week
// Has to fit an int, because Count narrows its long after checking against this.
constexpr long kMostSessions = 100000;

// Module state
ProgramOptions Options;

[[noreturn]] void Refuse(const char* option, const char* why) {
    std::fprintf(stderr, "tovaskel-apply: %s %s\n%s", option, why, kUsage);
    std::exit(2);
}

// The value after an option, which must be there.
const char* ValueOf(int argc, char** argv, int& i) {
    // The bound is tested first, so argv[i + 1] is read only when it exists. An empty value counts
    // as a missing one.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') Refuse(argv[i], "needs a value");
    // Moves the caller's index too, so the loop doesn't take the value for an option. The pointer
    // is into argv, not to a copy.
    return argv[++i];
}

// Minutes as milliseconds: a number from 0 to a week, fractions allowed.
int64_t Minutes(const char* option, const char* text) {
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success; a leftover error would
    // refuse a good number.
    errno = 0;
    const double v = std::strtod(text, &end);
    // Text after the number is refused, as in "10m". NaN needs isfinite, since both comparisons
    // are false for it.
    if (end == text || *end || errno || !std::isfinite(v) || v < 0 || v > kMostMinutes)
        Refuse(option, "needs a number of minutes from 0 to 10080");
    // 1.5 gives 90000. The result is never negative, so it can't be mistaken for the -1 of an
    // option not given.
    return static_cast<int64_t>(v * 60000 + 0.5);  // v >= 0: rounded without libm
}

int Count(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // 0 is refused here because in maxSessions it stands for no limit.
    if (end == text || *end || errno || v < 1 || v > kMostSessions)
        Refuse(option, "needs a whole number from 1 to 100000");
    return static_cast<int>(v);
}

// A board's drop file: the caller's time left, and whether the caller's
// terminal shows ANSI at all (the program draws nothing else).
void UseDropFile(const char* path) {
    DropFile drop;
    const char* why = "";
    if (!ReadDropFile(path, drop, why)) {
        std::fprintf(stderr, "tovaskel-apply: cannot use the drop file %s: %s\n", path, why);
        std::exit(2);
    }
    if (drop.emulation == DropEmulation::Ascii) {
        constexpr char kRefusal[] = "This application form needs a terminal that shows ANSI.\r\n";
        // sizeof counts the closing NUL, hence the - 1. The result is ignored: the process ends
        // with status 1 either way.
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, kRefusal, sizeof kRefusal - 1);
        std::exit(1);
    }
    // A caller with no time left still gets a minute, rather than none at all.
    const int64_t left = (drop.minutesLeft > 0 ? drop.minutesLeft : 1) * int64_t{60000};
    // Both -1 and 0 count as no limit, so --time-limit 0 doesn't lift the board's. With
    // --time-limit 30 (1800000), 12 minutes left lowers it to 720000, while 45 leaves it alone.
    if (Options.timeLimitMs <= 0 || left < Options.timeLimitMs) Options.timeLimitMs = left;
    Options.node = drop.node;
}

}  // namespace

// Has to run before CommandLineOptions is used to start the service. Options act in order: a
// repeated one overwrites the earlier value, and --help ends the process before later arguments
// are looked at.
void ReadCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            // Output may still sit in stdio's buffer, so a failed write can show only at the
            // flush; it then becomes status 1.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::fputs("tovaskel-apply " TOVASKEL_VERSION "\n", stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(arg, "--records") == 0) {
            Options.records = ValueOf(argc, argv, i);
            continue;
        }
        if (std::strcmp(arg, "--idle-limit") == 0) {
            // arg was taken before ValueOf moves i, so a refusal names the option and not its
            // value.
            Options.idleLimitMs = Minutes(arg, ValueOf(argc, argv, i));
            continue;
        }
        if (std::strcmp(arg, "--time-limit") == 0) {
            Options.timeLimitMs = Minutes(arg, ValueOf(argc, argv, i));
            continue;
        }
        if (std::strcmp(arg, "--log") == 0) {
            Options.log = ValueOf(argc, argv, i);
            continue;
        }
        if (std::strcmp(arg, "--max-sessions") == 0) {
            Options.maxSessions = Count(arg, ValueOf(argc, argv, i));
            continue;
        }
        if (std::strcmp(arg, "--door") == 0) {
            Options.door = true;
            continue;
        }
        if (std::strcmp(arg, "--dropfile") == 0) {
            Options.dropfile = ValueOf(argc, argv, i);
            continue;
        }
        std::fprintf(stderr, "tovaskel-apply: %s '%s'\n%s", arg[0] == '-' ? "unknown option" : "unexpected argument",
                     arg, kUsage);
        std::exit(2);
    }
    // The places are locks in the records folder.
    if (Options.maxSessions > 0 && !Options.records) Refuse("--max-sessions", "needs --records DIR");
    // After the loop, so the caller's time is compared with --time-limit whichever of the two
    // comes first on the line.
    if (Options.dropfile) UseDropFile(Options.dropfile);
}

const ProgramOptions& CommandLineOptions() { return Options; }
