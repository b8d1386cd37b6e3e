#include "terminal/window_launch.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/own_folder.h"

namespace {

#ifdef TOVASKEL_HAVE_WINDOW
constexpr bool kHaveWindow = true;
#else
constexpr bool kHaveWindow = false;
#endif

constexpr char kWindowProgram[] = "tovaskel-apply-window";

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool HaveTerminal() {
    const int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Beside this program (a build tree), or in its libexec folder, found from
// where this program is, so that an installed copy runs from any prefix.
// Fixed buffers: the terminal program needs nothing beyond the C library.
bool FindWindowProgram(const char* argv0, char (&path)[PATH_MAX]) {
    char self[PATH_MAX];
    if (!OwnFolder(argv0, self)) return false;
    const char* const folders[] = {"", TOVASKEL_LIBEXEC_FROM_BIN "/"};
    for (const char* under : folders) {
        const int length = std::snprintf(path, sizeof path, "%s%s%s", self, under, kWindowProgram);
        if (length > 0 && length < static_cast<int>(sizeof path) && access(path, X_OK) == 0) return true;
    }
    return false;
}

}  // namespace

void LaunchWindowIfWanted(int argc, char** argv) {
    // The arguments passed on are this program's less --window, moved down in
    // argv itself; argv[0] becomes the window program.
    bool asked = false;
    int passed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            asked = true;
        else
            argv[passed++] = argv[i];
    }
    const bool desktop = argc == 1 && !HaveTerminal() && (Set("DISPLAY") || Set("WAYLAND_DISPLAY"));
    if (!asked && !desktop) return;
    if (!kHaveWindow) {
        if (!asked) return;
        std::fprintf(stderr, "tovaskel-apply: --window: this copy was built without a window (it needs SDL2)\n");
        std::exit(2);
    }
    static char program[PATH_MAX];
    if (!FindWindowProgram(argv[0], program)) {
        if (!asked) return;  // the terminal host says that a terminal is needed
        std::fprintf(stderr,
                     "tovaskel-apply: --window needs the window program, %s, which is neither\n"
                     "beside this program nor in %s: install the package tovaskel-apply-window\n",
                     kWindowProgram, TOVASKEL_LIBEXEC_FROM_BIN);
        std::exit(1);
    }
    argv[0] = program;
    argv[passed] = nullptr;
    execv(program, argv);
    std::fprintf(stderr, "tovaskel-apply: cannot start %s: %s\n", program, std::strerror(errno));
    std::exit(1);
}
