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

// The real folder of an executable regular file, ending in '/'.
bool FolderOfFile(const char* file, char (&folder)[PATH_MAX]) {
    struct stat s;
    if (stat(file, &s) != 0 || !S_ISREG(s.st_mode) || access(file, X_OK) != 0) return false;
    if (!realpath(file, folder)) return false;
    char* slash = std::strrchr(folder, '/');
    if (!slash) return false;
    slash[1] = '\0';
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
