// Text files in the current directory. A record is written to a temporary
// file beside its name and renamed over the name once it is complete and on
// the disk, so a failed write never leaves a half record or loses an earlier
// file of that name. In a records folder the last step is a link that fails
// when the name is taken, tried with the next name until one is free, so
// that no record ever replaces another.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/told.h"
#include "platform/trace.h"

namespace {

constexpr int kNameCharacters = 79;  // characters of a name that count
constexpr int kBlockBytes = 128;     // a text file's buffer
constexpr char kTempPattern[] = ".tovaskel-apply.XXXXXX";
constexpr int kMostTries = 1000000;  // <name>-2 ... in a records folder

// DOS error codes.
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kFileNotOpen = 103;
constexpr int kDiskWriteError = 101;  // the disk took fewer bytes than written
constexpr int kHardwareFailure = 162;

constexpr int kNameBytes = kNameCharacters * 3 + 1;  // every character at most 3 UTF-8 bytes

// The file being written and what became of the last one; FilesReset puts it
// back whole.
struct FilesState {
    int fileHandle = -1;
    char tempPath[PATH_MAX] = {};
    char finalPath[kNameBytes] = {};
    char writtenName[kNameBytes + 16] = {};
    uint8_t block[kBlockBytes] = {};
    int blockUsed = 0;
    int ioError = 0;  // left by the last write or close for StopOnIoError
    char createFailure[kNameBytes + 128] = {};
};

FilesState State;

// A host's setting, made before the program starts; no reset touches it.
char RecordsFolder[PATH_MAX];  // "" for the current directory

int DosCode(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
        case EBUSY:
        case ETXTBSY:
            return kAccessDenied;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kDiskWriteError;
        case EIO:
            return kHardwareFailure;
        default:
            return kHardwareFailure;  // any other failure of the device
    }
}

// A create's code: a disk with no room for one more file (no free inode, a
// quota) refuses the create as DOS does a full directory, with access denied;
// 101 is a write's code, never a create's.
int DosCreateCode(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kAccessDenied;
    return DosCode(error);
}

// The file system's name for a code-page-437 name: "/" and NUL cannot be in a
// file name here and become "_"; codes 0x80-0xFF become their characters in
// UTF-8.
void BuildFileName(const uint8_t* name, int length, char* out) {
    int n = 0;
    for (int i = 0; i < length && i < kNameCharacters; ++i) {
        const uint8_t c = name[i];
        if (c == '/' || c == 0)
            out[n++] = '_';
        else if (c < 0x80)
            out[n++] = static_cast<char>(c);
        else
            n += EncodeUtf8(Cp437ToUnicode(c), out + n);
    }
    out[n] = '\0';
}

void TraceText(const char* op, const uint8_t* text, int length, const char* suffix) {
    if (!Tracing()) return;
    char quoted[255 * 4 + 3];
    int n = 0;
    quoted[n++] = '"';
    for (int i = 0; i < length && i < 255; ++i) {
        const uint8_t c = text[i];
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
            quoted[n++] = static_cast<char>(c);
        else
            n += std::snprintf(quoted + n, 5, "\\x%02X", c);
    }
    quoted[n++] = '"';
    quoted[n] = '\0';
    TraceOp("%s %s%s", op, quoted, suffix);
}

void DiscardTemp() {
    if (State.fileHandle >= 0) close(State.fileHandle);
    State.fileHandle = -1;
    if (State.tempPath[0]) unlink(State.tempPath);
    State.tempPath[0] = '\0';
}

void NoteIoError(int code) {
    if (State.ioError == 0) State.ioError = code;
}

void FlushBlock() {
    int done = 0;
    while (done < State.blockUsed && State.ioError == 0) {
        const ssize_t n = write(State.fileHandle, State.block + done, static_cast<size_t>(State.blockUsed - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            NoteIoError(DosCode(errno));
        } else if (n == 0) {
            NoteIoError(kDiskWriteError);
        } else {
            done += static_cast<int>(n);
        }
    }
    State.blockUsed = 0;
}

void PutByte(uint8_t b) {
    State.block[State.blockUsed++] = b;
    if (State.blockUsed == kBlockBytes) FlushBlock();
}

// A record in the records folder: its temporary file there, private to the
// user; nothing of the name is looked at until the record is whole.
int CreateInFolder() {
    const int length = std::snprintf(State.tempPath, sizeof State.tempPath, "%s/%s", RecordsFolder, kTempPattern);
    if (length >= static_cast<int>(sizeof State.tempPath)) {
        State.tempPath[0] = '\0';
        return ENAMETOOLONG;
    }
    State.fileHandle = mkstemp(State.tempPath);
    if (State.fileHandle < 0) {
        const int error = errno;
        State.tempPath[0] = '\0';
        return error;
    }
    if (fchmod(State.fileHandle, 0600) != 0) {
        const int error = errno;
        DiscardTemp();
        return error;
    }
    return 0;
}

// The name with "-n" before its extension: josample.app, josample-2.app ...
void NumberedName(int n, char* out, size_t size) {
    if (n == 1) {
        std::snprintf(out, size, "%s", State.finalPath);
        return;
    }
    const char* dot = std::strrchr(State.finalPath, '.');
    const int stem = dot ? static_cast<int>(dot - State.finalPath) : static_cast<int>(std::strlen(State.finalPath));
    std::snprintf(out, size, "%.*s-%d%s", stem, State.finalPath, n, dot ? dot : "");
}

// Gives the whole record in the temporary file the first free name, without
// ever replacing a file: a hard link fails when the name is taken. Where the
// file system has no hard links, a rename that refuses to replace does the
// same. 0, or the error.
int LinkWithoutReplacing() {
    char path[PATH_MAX];
    for (int n = 1; n <= kMostTries; ++n) {
        NumberedName(n, State.writtenName, sizeof State.writtenName);
        if (std::strlen(State.writtenName) > NAME_MAX) return ENAMETOOLONG;
        const int length = std::snprintf(path, sizeof path, "%s/%s", RecordsFolder, State.writtenName);
        if (length >= static_cast<int>(sizeof path)) return ENAMETOOLONG;
        int result = link(State.tempPath, path);
#ifdef RENAME_NOREPLACE
        if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK))
            result = renameat2(AT_FDCWD, State.tempPath, AT_FDCWD, path, RENAME_NOREPLACE);
#endif
        if (result == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int CreateFile(const uint8_t* name, int length) {
    // A file that grows past its size limit must fail its write, not end the
    // program; a host that handles SIGXFSZ itself tells its own write from
    // a signal sent from outside.
    struct sigaction sizeLimit;
    if (sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
    DiscardTemp();
    State.ioError = 0;
    State.blockUsed = 0;
    State.createFailure[0] = '\0';

    State.writtenName[0] = '\0';

    BuildFileName(name, length, State.finalPath);
    if (State.finalPath[0] == '\0') return ENOENT;
    if (std::strlen(State.finalPath) > NAME_MAX) return ENAMETOOLONG;
    if (RecordsFolder[0]) return CreateInFolder();

    // An existing file is never emptied: it is replaced, by the rename of the
    // complete temporary file, and only where it could have been written
    // (a read-only file refuses as it would on open); a link of the name is
    // replaced, never followed.
    mode_t mode;
    struct stat st;
    if (lstat(State.finalPath, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (S_ISREG(st.st_mode) && access(State.finalPath, W_OK) != 0) return errno;
        mode = S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0;
    } else if (errno != ENOENT) {
        return errno;
    } else {
        mode = 0;
    }
    if (mode == 0) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    std::memcpy(State.tempPath, kTempPattern, sizeof kTempPattern);
    State.fileHandle = mkstemp(State.tempPath);
    if (State.fileHandle < 0) {
        const int error = errno;
        State.tempPath[0] = '\0';
        return error;
    }
    if (fchmod(State.fileHandle, mode) != 0) {
        const int error = errno;
        DiscardTemp();
        return error;
    }
    return 0;
}

// The rename is on the disk only once the directory is: without this a power
// cut could lose the record just saved (or bring back the one it replaced).
// A directory that cannot be opened for reading (write and search rights
// alone) still takes the record; its sync is left to the system.
void SyncDirectory(const char* path) {
#ifndef __EMSCRIPTEN__  // a page's files are in memory, with no disk to reach
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    if (fsync(dir) != 0 && errno != EINVAL) NoteIoError(DosCode(errno));
    close(dir);
#endif
}

// The place of a call site in the report: the segment from the source file's
// name, the offset its line. The same on every host and from build to build.
uint32_t SitePlace(const char* file, int line) {
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = name; *p; ++p) hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    const uint32_t segment = (hash ^ (hash >> 16)) & 0xFFFF;
    return segment << 16 | (static_cast<uint32_t>(line) & 0xFFFF);
}

}  // namespace

int CreateTextFile(const uint8_t* name, int length) {
    const int error = CreateFile(name, length);
    const int code = error == 0 ? 0 : DosCreateCode(error);
    if (error != 0)
        std::snprintf(State.createFailure, sizeof State.createFailure, "cannot create %s: %s", State.finalPath,
                      std::strerror(error));
    if (Tracing()) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " = %d", code);
        TraceText("CreateTextFile", name, length, suffix);
    }
    return code;
}

void WriteTextLine(const uint8_t* text, int length) {
    TraceText("WriteTextLine", text, length, "");
    if (State.fileHandle < 0) {
        NoteIoError(kFileNotOpen);
        return;
    }
    for (int i = 0; i < length; ++i) PutByte(text[i]);
    PutByte('\r');
    PutByte('\n');
}

void CloseTextFile() {
    TraceOp("CloseTextFile");
    if (State.fileHandle < 0) {
        NoteIoError(kFileNotOpen);
        return;
    }
    FlushBlock();
    if (State.ioError == 0 && fsync(State.fileHandle) != 0 && errno != EINVAL) NoteIoError(DosCode(errno));
    if (close(State.fileHandle) != 0 && errno != EINTR) NoteIoError(DosCode(errno));
    State.fileHandle = -1;
    if (RecordsFolder[0]) {
        if (State.ioError == 0) {
            const int error = LinkWithoutReplacing();
            if (error != 0) NoteIoError(DosCode(error));
        }
        // After a link, the temporary name goes; after a rename it is gone.
        unlink(State.tempPath);
        if (State.ioError == 0) SyncDirectory(RecordsFolder);
    } else {
        if (State.ioError == 0 && rename(State.tempPath, State.finalPath) != 0) NoteIoError(DosCode(errno));
        if (State.ioError == 0) {
            State.tempPath[0] = '\0';
            SyncDirectory(".");
        }
        if (State.ioError != 0 && State.tempPath[0]) unlink(State.tempPath);
        if (State.ioError == 0) std::snprintf(State.writtenName, sizeof State.writtenName, "%s", State.finalPath);
    }
    if (State.ioError != 0) State.writtenName[0] = '\0';
    State.tempPath[0] = '\0';
    if (State.writtenName[0]) {
        // The host is told of the record once it is whole in its place.
        char path[PATH_MAX + sizeof State.writtenName];
        if (RecordsFolder[0])
            std::snprintf(path, sizeof path, "%s/%s", RecordsFolder, State.writtenName);
        else
            std::snprintf(path, sizeof path, "%s", State.writtenName);
        HostFileWritten(path);
    }
}

void FilesReset() {
    DiscardTemp();  // a file a run left half written goes with it
    State = {};
}

const char* LastCreateFailure() { return State.createFailure; }

void SetRecordsFolder(const char* folder) {
    std::snprintf(RecordsFolder, sizeof RecordsFolder, "%s", folder ? folder : "");
}

bool RecordsKeptInFolder() { return RecordsFolder[0] != '\0'; }

const char* LastRecordName() { return State.writtenName; }

void StopOnIoError(const char* file, int line) {
    TraceOp("StopOnIoError");
    if (State.ioError == 0) return;
    const int code = State.ioError;
    const uint32_t site = SitePlace(file, line);
    DiscardTemp();
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", code,
                  static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
    TellAtEndOn(1, report);
    HostEnd(code);
}
