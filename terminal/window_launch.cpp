#include "terminal/window_launch.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
std::string FindWindowProgram() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/') + 1);
    for (const std::string& candidate :
         {dir + kWindowProgram, dir + TOVASKEL_LIBEXEC_FROM_BIN + "/" + kWindowProgram}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

void LaunchWindowIfWanted(int argc, char** argv) {
    bool asked = false;
    std::vector<char*> passed;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            asked = true;
        else
            passed.push_back(argv[i]);
    }
    const bool desktop = argc == 1 && !HaveTerminal() && (Set("DISPLAY") || Set("WAYLAND_DISPLAY"));
    if (!asked && !desktop) return;
    if (!kHaveWindow) {
        if (!asked) return;
        std::fprintf(stderr, "tovaskel-apply: --window: this copy was built without a window (it needs SDL2)\n");
        std::exit(2);
    }
    std::string program = FindWindowProgram();
    if (program.empty()) {
        if (!asked) return;  // the terminal host says that a terminal is needed
        std::fprintf(stderr, "tovaskel-apply: cannot find %s beside this program or in %s\n", kWindowProgram,
                     TOVASKEL_LIBEXEC_FROM_BIN);
        std::exit(1);
    }
    passed.insert(passed.begin(), program.data());
    passed.push_back(nullptr);
    execv(program.c_str(), passed.data());
    std::fprintf(stderr, "tovaskel-apply: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    std::exit(1);
}
