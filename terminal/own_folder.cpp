#include "terminal/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace {

// The system's own word for this program's file, where it has one.
bool SystemSaysWhere(char (&self)[PATH_MAX]) {
#if defined(__linux__)
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    return true;
#elif defined(__APPLE__)
    uint32_t size = sizeof self;
    return _NSGetExecutablePath(self, &size) == 0;
#elif defined(__FreeBSD__)
    int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    size_t size = sizeof self;
    return sysctl(name, 4, self, &size, nullptr, 0) == 0 && size > 1;
#else
    (void)self;
    return false;
#endif
}

// Whether the path fits, with its terminating NUL, in a buffer of PATH_MAX.
bool Fits(int length) { return length >= 0 && length < PATH_MAX; }

// The folder, ending in '/', of an executable regular file, as an absolute
// path, with the links that name the file followed to the real one (links
// among the folders above it need no following: ".." from a folder reached
// through a link is the real folder's parent). Only POSIX.1's own calls.
bool FolderOfFile(const char* file, char (&folder)[PATH_MAX]) {
    struct stat s;
    if (stat(file, &s) != 0 || !S_ISREG(s.st_mode) || access(file, X_OK) != 0) return false;
    char path[PATH_MAX];
    if (file[0] == '/') {
        if (!Fits(std::snprintf(path, sizeof path, "%s", file))) return false;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd) || !Fits(std::snprintf(path, sizeof path, "%s/%s", cwd, file))) return false;
    }
    for (int links = 0;; ++links) {
        if (lstat(path, &s) != 0) return false;
        if (!S_ISLNK(s.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n <= 0 || links == 40) return false;
        target[n] = '\0';
        if (target[0] == '/') {
            std::memcpy(path, target, static_cast<size_t>(n) + 1);
        } else {
            char* slash = std::strrchr(path, '/');
            const int kept = static_cast<int>(slash - path) + 1;
            if (!Fits(kept + static_cast<int>(n))) return false;
            std::memcpy(slash + 1, target, static_cast<size_t>(n) + 1);
        }
    }
    std::memcpy(folder, path, sizeof path);
    *(std::strrchr(folder, '/') + 1) = '\0';
    return true;
}

}  // namespace

bool FolderOfCommand(const char* command, const char* path, char (&folder)[PATH_MAX]) {
    if (!command || !*command) return false;
    if (std::strchr(command, '/')) return FolderOfFile(command, folder);
    if (!path) return false;
    for (;;) {
        const char* colon = std::strchr(path, ':');
        const int length = static_cast<int>(colon ? colon - path : std::strlen(path));
        char candidate[PATH_MAX];
        const int n = length == 0 ? std::snprintf(candidate, sizeof candidate, "./%s", command)
                                  : std::snprintf(candidate, sizeof candidate, "%.*s/%s", length, path, command);
        if (n > 0 && n < static_cast<int>(sizeof candidate) && FolderOfFile(candidate, folder)) return true;
        if (!colon) return false;
        path = colon + 1;
    }
}

bool OwnFolder(const char* argv0, char (&folder)[PATH_MAX]) {
    char self[PATH_MAX];
    if (SystemSaysWhere(self) && FolderOfFile(self, folder)) return true;
    return FolderOfCommand(argv0, std::getenv("PATH"), folder);
}
