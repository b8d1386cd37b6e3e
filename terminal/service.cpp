#include "terminal/service.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/form.h"
#include "platform/files.h"
#include "terminal/door.h"

namespace {

constexpr int kHandleSlot = 2;
constexpr int kTellPatienceMs = 1000;
constexpr int kDrainStepMs = 5;

// A service that cannot start says why where whoever set it up tries it,
// and in the system's log, where they look when applicants say it fails.
[[noreturn]] void Refuse(const char* what) {
    std::fprintf(stderr, "tovaskel-apply: %s\n", what);
    openlog("tovaskel-apply", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s", what);
    closelog();
    std::exit(2);
}

void NoteHandle() {
    const Text& handle = FormAnswer(kHandleSlot);
    SessionSetHandle(handle.chars, handle.length);
}

}  // namespace

void StartService(const ProgramOptions& options) {
    SessionStart(0);
    SessionSetPeerFromSshClient(std::getenv("SSH_CLIENT"));
    if (options.door) {
        // The connection is ours: its peer is the applicant, whatever
        // started the program.
        DoorSet(true);
        DoorSetBoards(options.dropfile != nullptr);
        if (DoorPeer()[0]) SessionSetPeer(DoorPeer());
    }
    if (options.node >= 0) {
        char node[16];
        std::snprintf(node, sizeof node, "%d", options.node);
        SessionSetNode(node);
    }
    SessionSetLimits(IdleLimitMs(options), TimeLimitMs(options));

    char why[PATH_MAX + 128];
    if (!SessionSetLog(options.log, why, sizeof why)) {
        char line[sizeof why + 32];
        std::snprintf(line, sizeof line, "cannot write the log %s", why);
        Refuse(line);
    }
    if (options.records) {
        struct stat st;
        int error = 0;
        if (stat(options.records, &st) != 0)
            error = errno;
        else if (!S_ISDIR(st.st_mode))
            error = ENOTDIR;
        else if (access(options.records, W_OK | X_OK) != 0)
            error = errno;
        if (error != 0) {
            std::snprintf(why, sizeof why, "cannot keep records in %s: %s", options.records, std::strerror(error));
            Refuse(why);
        }
        SetRecordsFolder(options.records);
    }
    if (options.maxSessions > 0) {
        const int place = SessionTakePlace(options.records, options.maxSessions);
        if (place < 0) {
            std::snprintf(why, sizeof why, "cannot lock a place in %s: %s", options.records, std::strerror(errno));
            Refuse(why);
        }
        if (place == 0) {
            ServiceTell(STDOUT_FILENO, SessionNoPlaceNotice(options.maxSessions, !isatty(STDOUT_FILENO)));
            SessionEnd(SessionOutcome::NoPlace, 0, kNoPlaceStatus, "", 0);
            std::exit(kNoPlaceStatus);
        }
    }
}

void ServiceEndWithCode(int code, int64_t nowMs) {
    NoteHandle();
    const char* record = LastRecordName();
    if (code != 0)
        SessionEnd(SessionOutcome::Error, code, code, "", nowMs);
    else if (record[0])
        SessionEnd(SessionOutcome::Saved, 0, 0, record, nowMs);
    else
        SessionEnd(SessionOutcome::WentBack, 0, 0, "", nowMs);
}

void ServiceEndBySignal(int signal, int64_t nowMs) {
    NoteHandle();
    // A record saved has reached the group, whatever ends the session after
    // it (the applicant closing the window on the closing screen): the line
    // counts it as saved and names it, with the status the signal gives.
    const char* record = LastRecordName();
    if (record[0])
        SessionEnd(SessionOutcome::Saved, 0, 128 + signal, record, nowMs);
    else if (signal == SIGHUP)
        SessionEnd(SessionOutcome::HungUp, signal, 128 + signal, "", nowMs);
    else
        SessionEnd(SessionOutcome::Signal, signal, 128 + signal, "", nowMs);
}

void ServiceEndByLimit(SessionLimit limit, int64_t nowMs) {
    NoteHandle();
    SessionEnd(limit == SessionLimit::Idle ? SessionOutcome::Idle : SessionOutcome::TimeLimit, 0, kLimitStatus, "",
               nowMs);
}

void ServiceTell(int fd, const char* line) {
    size_t length = std::strlen(line);
    while (length > 0) {
        const ssize_t n = write(fd, line, length);
        if (n > 0) {
            line += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, kTellPatienceMs) > 0) continue;
        }
        return;
    }
    // The program ends right after: on a tty, the line must have left it
    // first, or sshd may close the session with the line still in the pty.
    for (int waited = 0; waited < kTellPatienceMs; waited += kDrainStepMs) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
        poll(nullptr, 0, kDrainStepMs);
    }
}
