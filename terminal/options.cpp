#include "terminal/options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/door.h"
#include "terminal/dropfile.h"

namespace {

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
    "      --door     the applicant's connection is on standard input and output\n"
    "                 (a socket or pipe from systemd, inetd, socat or a board),\n"
    "                 spoken as telnet to an ANSI-BBS terminal\n"
    "      --dropfile FILE\n"
    "                 a board's DOOR32.SYS: the caller's time left limits the\n"
    "                 session; a plain ASCII caller is told the form needs ANSI\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0          the program ended as it should\n"
    "  1          there is no terminal to run in, or the drop file's caller has\n"
    "             plain ASCII\n"
    "  2          an option it does not know, --door on a terminal, or a drop\n"
    "             file it cannot use\n"
    "  3, 4, 5    the record could not be created (path not found, too many open\n"
    "             files, access denied); a line on standard error says why\n"
    "  101, 103, 162\n"
    "             writing the record failed (disk full, file not open, I/O error);\n"
    "             the run-time error report is left in the terminal\n"
    "  128+N      ended by signal N (130 for Ctrl-C, 129 when the terminal goes)\n";

// Module state
DropFile Drop;
bool HaveDrop;

// A board's drop file: the caller's time left, and whether the caller's
// terminal shows ANSI at all (the program draws nothing else).
void UseDropFile(const char* path) {
    DropFile& drop = Drop;
    const char* why = "";
    if (!ReadDropFile(path, drop, why)) {
        std::fprintf(stderr, "tovaskel-apply: cannot use the drop file %s: %s\n", path, why);
        std::exit(2);
    }
    if (drop.emulation == DropEmulation::Ascii) {
        // On the caller's screen, which is standard output in a door and on a terminal alike.
        constexpr char kRefusal[] = "This application form needs a terminal that shows ANSI.\r\n";
        [[maybe_unused]] const ssize_t n = write(1, kRefusal, sizeof kRefusal - 1);
        std::exit(1);
    }
    HaveDrop = true;
}

}  // namespace

void ReadCommandLine(int argc, char** argv) {
    const char* dropPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(arg, "--door") == 0) {
            DoorSet(true);
            continue;
        }
        if (std::strcmp(arg, "--dropfile") == 0) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "tovaskel-apply: --dropfile needs a file\n%s", kUsage);
                std::exit(2);
            }
            dropPath = argv[++i];
            continue;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::fputs("tovaskel-apply " TOVASKEL_VERSION "\n", stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        std::fprintf(stderr, "tovaskel-apply: %s '%s'\n%s", arg[0] == '-' ? "unknown option" : "unexpected argument",
                     arg, kUsage);
        std::exit(2);
    }
    if (dropPath) UseDropFile(dropPath);
}

const DropFile* TheDropFile() { return HaveDrop ? &Drop : nullptr; }
