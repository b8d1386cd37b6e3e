// tovaskel-apply-window: the program in a window of its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run.h"
#include "window/host_window.h"

namespace {

// Goes to standard output for --help, but to standard error after the message when an argument is
// refused. It ends in a line feed, so nothing is added after it.
constexpr char kUsage[] =
    "Usage: tovaskel-apply --window [OPTION]...\n"
    "The program in a window of its own: the VGA's 720 x 400 dots and its speaker.\n"
    "Alt+Enter or F11: fullscreen. Closing the window ends the program, saving\n"
    "nothing; once it has ended, the last screen stays until a key is pressed.\n"
    "\n"
    "Options:\n"
    "  --scale N     the picture N times its size (default: the largest that fits)\n"
    "  --aspect 4:3  the shape of a VGA monitor (default: square, each dot square)\n"
    "  --seed N      the random seed, as the simulation driver's (default: the\n"
    "                time of day)\n"
    "  -h, --help    show this help and exit\n"
    "      --version show the version and exit\n"
    "\n"
    "Exit status: the program's (0, or the error code of a record that could not\n"
    "be written); 130 when the window is closed or Ctrl-C pressed before the end;\n"
    "1 without a display that shows a window; 2 for options it cannot use.\n";

// Prints message and what with nothing between them, so message has to bring its own trailing
// space. It never returns, which lets callers carry on as if the input were good.
[[noreturn]] void Fail(const char* message, const char* what) {
    std::fprintf(stderr, "tovaskel-apply: %s%s\n%s", message, what, kUsage);
    std::exit(2);
}

// strtol sets errno on overflow but does not clear it on success, hence the reset first. Text left
// over is refused too: "12x" stops at the x, so *end is not zero.
long Number(const char* flag, const char* text, long min, long max) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < min || v > max) Fail("a whole number in range is needed after ", flag);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        // Takes the argument after the flag and moves i onto it, so the loop's own ++i then goes
        // past both. flag keeps pointing at the option for the messages.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Fail("a value is needed after ", flag);
            return argv[++i];
        };
        if (std::strcmp(flag, "--scale") == 0) {
            // 0 is out of range here: the largest scale that fits is had by leaving the option
            // out.
            options.scale = static_cast<int>(Number(flag, value(), 1, 16));
        } else if (std::strcmp(flag, "--aspect") == 0) {
            const char* shape = value();
            if (std::strcmp(shape, "4:3") == 0)
                options.monitorShape = true;
            else if (std::strcmp(shape, "square") == 0)
                options.monitorShape = false;
            else
                Fail("--aspect is 4:3 or square, not ", shape);
        } else if (std::strcmp(flag, "--seed") == 0) {
            // Kept apart from the seed itself, because 0 is a seed that can be asked for.
            options.fixedSeed = true;
            options.seed = static_cast<uint32_t>(Number(flag, value(), 0, 4294967295L));
        } else if (std::strcmp(flag, "--help") == 0 || std::strcmp(flag, "-h") == 0) {
            std::fputs(kUsage, stdout);
            // The flush brings out a failed write, such as a full disk, while the exit status can
            // still tell of it.
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(flag, "--version") == 0) {
            std::fputs("tovaskel-apply " TOVASKEL_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else {
            // Worded as the terminal program words it.
            std::fprintf(stderr, "tovaskel-apply: %s '%s'\n%s", flag[0] == '-' ? "unknown option" : "unexpected argument",
                         flag, kUsage);
            return 2;
        }
    }
    // Test commands on standard input, for the window's own tests only.
    const char* test = std::getenv("TOVASKEL_WINDOW_TEST");
    // getenv gives null when the variable is unset, so test is checked before strcmp reads it.
    options.testCommands = test && std::strcmp(test, "1") == 0;
    // Comes before RunProgram, so that the window is open and the platform reset when the program
    // begins.
    WindowHostStart(options);
    RunProgram();
}
