/* Starts a program as the child of a process that has touched almost no
 * memory, so that the ru_maxrss the system gives for the child is the
 * program's own and not the benchmark's (a forked child starts from its
 * parent's peak). Writes the child's pid on file descriptor 3 at once, and its
 * wait status and resource use when it has ended. */
#include <errno.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        close(3);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    if (write(3, &pid, sizeof pid) != (ssize_t)sizeof pid) return 1;
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return 1;
    if (write(3, &status, sizeof status) != (ssize_t)sizeof status) return 1;
    if (write(3, &usage, sizeof usage) != (ssize_t)sizeof usage) return 1;
    return 0;
}
