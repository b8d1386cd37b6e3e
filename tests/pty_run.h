// The real program on a pseudo-terminal that this test plays: it reads what
// the program sends, answers the queries it is given answers for, types, sends
// signals, and looks at the tty's modes afterwards.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class PtyRun {
public:
    // What the terminal answers: each time the query appears in the output,
    // the answer is typed back (an empty answer: nothing, as a terminal that
    // does not know the query).
    std::vector<std::pair<std::string, std::string>> answers;
    // Answers added after the start are given for queries from here on in
    // the output.
    size_t answerFrom = 0;
    // How long after reading a query the terminal answers it.
    std::chrono::milliseconds answerDelay{0};
    std::vector<std::string> environment;  // NAME=value, on top of a bare one
    int columns = 80, rows = 25;
    int openFilesLimit = -1;  // RLIMIT_NOFILE of the program, or -1 for as it is

    PtyRun() = default;
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Starts the program; false when no pseudo-terminal could be had.
    bool Start(const std::string& program, const std::string& workDir);
    // Reads (answering queries) until ready() holds or the time is up.
    bool ReadUntil(const std::function<bool(const std::string& output)>& ready,
                   std::chrono::milliseconds patience = std::chrono::seconds(10));
    void Type(const std::string& bytes);
    void Signal(int signal);
    void Resize(int columns, int rows);
    // Reads until the program has ended, and gives the answers still due;
    // its wait status, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds patience = std::chrono::seconds(10));

    const std::string& Output() const { return output_; }
    // Bytes typed to the program that it has not read (what a shell after it
    // would get).
    int UnreadInput() const;
    // The tty's modes now and when the program was started.
    struct termios Modes() const;
    const struct termios& ModesAtStart() const { return startModes_; }

private:
    void ReadAvailable(int timeoutMs);
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open, so that the tty outlives the program
    std::string output_;
    std::vector<size_t> answeredUpTo_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> dueAnswers_;
    struct termios startModes_ {};
    int status_ = -1;
};

// The terminal program these tests run: the one that TOVASKEL_APP names
// (another build of it, say for another C library), or else this build's.
const char* AppBinary();

// A signal's number as the C library of the program under test numbers it:
// TOVASKEL_APP_<name> where that is set (musl's real-time signals start
// above glibc's), else this build's number.
int AppSignalNumber(const char* name, int here);

// The last setting of a private mode (CSI ? n h / l) in the bytes: 'h', 'l',
// or 0 when it was never set.
char LastPrivateMode(const std::string& bytes, int mode);
