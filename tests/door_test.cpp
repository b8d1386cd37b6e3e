// The program as a door (--door): the connection on standard input and
// output, taken as telnet. Through a real telnet client in tmux, behind
// systemd-socket-activate on 127.0.0.1; and played by the test itself as a
// telnet peer on a socket, with telnet's bytes among the keys.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pty_run.h"  // AppBinary
#include "tests/sim_process.h"
#include "tests/tmux_pane.h"
#include "tests/worked_example.h"

namespace {

using namespace std::chrono_literals;
using tmux_pane::Exists;
using tmux_pane::WaitUntil;

#define IAC "\xff"
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

// What the program sent, read as telnet: the data, and the commands apart.
struct Wire {
    std::string data;
    std::vector<std::string> commands;  // each whole, from its IAC
    bool valid = true;  // every IAC begins a command, and every CR goes with LF or NUL
};

Wire ReadWire(const std::string& bytes) {
    Wire w;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] != '\n' && bytes[i + 1] != '\0') w.valid = false;
            w.data += '\r';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
            continue;
        }
        if (b != 0xFF) {
            w.data += static_cast<char>(b);
            continue;
        }
        if (i + 1 >= bytes.size()) break;  // the rest is still on its way
        const uint8_t c = static_cast<uint8_t>(bytes[i + 1]);
        if (c == 0xFF) {
            w.data += '\xff';
            ++i;
        } else if (c >= 0xFB && c <= 0xFE) {
            w.commands.push_back(bytes.substr(i, 3));
            i += 2;
        } else if (c == 0xFA) {
            const size_t end = bytes.find(IAC "\xf0", i);
            if (end == std::string::npos) break;
            w.commands.push_back(bytes.substr(i, end + 2 - i));
            i = end + 1;
        } else if (c >= 0xF0) {
            w.commands.push_back(bytes.substr(i, 2));
            ++i;
        } else {
            w.valid = false;
            ++i;
        }
    }
    return w;
}

// The parameters of every SGR sequence in the bytes, in order.
std::vector<int> SgrParameters(const std::string& bytes) {
    std::vector<int> all;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end >= bytes.size() || bytes[end] != 'm') continue;
        int v = 0;
        for (size_t i = at + 2; i <= end; ++i) {
            if (bytes[i] == ';' || bytes[i] == 'm') {
                all.push_back(v);
                v = 0;
            } else {
                v = v * 10 + (bytes[i] - '0');
            }
        }
    }
    return all;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

// The program with its standard input and output one end of a socket pair
// whose other end the test holds, as inetd or socat hand it a connection:
// no controlling terminal, standard error to a file.
class DoorPeer {
public:
    std::string dir = MakeTempDir();
    int controllingTty = -1;  // a terminal the program is started from, when it has one
    int sendBuffer = 0;       // what the connection holds on its way to the test; 0 for the system's own
    bool boardHoldsIt = false;  // the test keeps the program's end open too, as a board does

    ~DoorPeer() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
        if (board_ >= 0) close(board_);
    }

    void Start(const std::vector<std::string>& args) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        if (sendBuffer > 0) setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        std::vector<std::string> all = {AppBinary(), "--door"};
        all.insert(all.end(), args.begin(), args.end());
        const std::string errPath = dir + "/.stderr";
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (controllingTty >= 0 && ioctl(controllingTty, TIOCSCTTY, 0) != 0) _exit(126);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            if (dup2(pair[1], 0) < 0 || dup2(pair[1], 1) < 0 || chdir(dir.c_str()) != 0) _exit(127);
            if (!freopen(errPath.c_str(), "w", stderr)) _exit(127);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("TMUX");
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (boardHoldsIt)
            board_ = pair[1];
        else
            close(pair[1]);
        fd_ = pair[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }

    // Reads until ready() holds for what came so far, or the time is up.
    bool ReadUntil(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds patience = 20s) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (!ready(out_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || closed_) return ready(out_);
            ReadFor(static_cast<int>(left.count() < 50 ? left.count() : 50));
        }
        return true;
    }
    bool ReadUntilData(const std::string& text, std::chrono::milliseconds patience = 20s) {
        return ReadUntil([&](const std::string& o) { return ReadWire(o).data.find(text) != std::string::npos; },
                         patience);
    }

    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else
                ReadFor(10);  // the program reads as fast as its keyboard takes keys
        }
    }
    // Bytes that come to the program in separate reads.
    void SendApart(const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces) {
            Send(p);
            ReadFor(30);
        }
    }

    void Hangup() {
        close(fd_);
        fd_ = -1;
    }
    void Signal(int signal) { kill(pid_, signal); }

    // Its exit status (128 + n for a signal), or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds patience = 20s) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            int s;
            if (waitpid(pid_, &s, WNOHANG) == pid_)
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else if (fd_ >= 0)
                ReadFor(20);
            else
                std::this_thread::sleep_for(10ms);
        }
        // What it sent just before it ended may not have been read yet: the
        // rest, up to the end of the connection.
        while (status_ >= 0 && fd_ >= 0 && !closed_ && std::chrono::steady_clock::now() < end && ReadFor(20)) {
        }
        return status_;
    }

    // The board's own end of the connection (with boardHoldsIt).
    int BoardEnd() const { return board_; }
    const std::string& Output() const { return out_; }
    std::string Stderr() const { return ReadWholeFile(dir + "/.stderr"); }

private:
    // Whether anything came.
    bool ReadFor(int ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char chunk[65536];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0)
            out_.append(chunk, static_cast<size_t>(n));
        else if (n == 0)
            closed_ = true;
        return n > 0;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    int board_ = -1;
    int status_ = -1;
    bool closed_ = false;
    std::string out_;
};

// The menu's second item, written in one colour: the title menu is up.
constexpr char kMenuShown[] = "dos!]";
constexpr char kCursorShown[] = "\x1b[?25h";
const std::string kNaws80x25 = BYTES(IAC "\xfa\x1f\0\x50\0\x19" IAC "\xf0");

}  // namespace

TEST(Door, TelnetAmongTheKeysLeavesTheRecordAsTyped) {
    DoorPeer door;
    door.Start({});
    // The offers come first, before any picture.
    ASSERT_TRUE(door.ReadUntil([](const std::string& o) { return o.size() >= 9; }));
    EXPECT_EQ(door.Output().substr(0, 9), IAC "\xfb\x01" IAC "\xfb\x03" IAC "\xfd\x1f");
    // A client's answers, and requests of its own (terminal type, new
    // environment) that are refused.
    door.SendApart({IAC "\xfd\x01" IAC "\xfd\x03" IAC "\xfb\x1f", BYTES(IAC "\xfa\x1f\0\x3c\0\x14" IAC "\xf0"),
                    IAC "\xfb\x18" IAC "\xfb\x27"});
    // 60 x 20 is too small: the notice says so.
    ASSERT_TRUE(door.ReadUntilData("80")) << ReadWire(door.Output()).data;
    EXPECT_NE(ReadWire(door.Output()).data.find("needs"), std::string::npos);
    door.Send(kNaws80x25);
    ASSERT_TRUE(door.ReadUntilData(kMenuShown)) << ReadWire(door.Output()).data;
    door.Send("\r\n");
    ASSERT_TRUE(door.ReadUntilData(kCursorShown));

    // The worked example, with telnet's bytes among its keys and cut across
    // reads, and Enter each way a client sends it.
    const std::string nul(1, '\0');
    door.SendApart({"Jo Sam", IAC "\xf1", "ple\r" + nul});  // NOP
    door.SendApart({"jos", IAC, "\xfd\x18" "amp", IAC "\xfa\x1f", BYTES("\0\x50\0\x19" IAC), "\xf0" "le\r", "\n"});
    for (int field = 2; field < 15; ++field) {
        const std::string enter = field % 2 ? "\r\n" : "\r" + nul;
        door.SendApart({kWorkedAnswers[field], enter, IAC "\xfe\x05"});  // DONT STATUS
    }
    ASSERT_EQ(door.Wait(), 0) << door.Stderr();
    EXPECT_EQ(ReadWholeFile(door.dir + "/josample.app"), kWorkedRecord);
    std::vector<std::string> files = FilesIn(door.dir);
    EXPECT_EQ(files.size(), 2u) << "the record and the test's own standard error, nothing else";

    const Wire wire = ReadWire(door.Output());
    EXPECT_TRUE(wire.valid);
    EXPECT_TRUE(Has(wire.commands, IAC "\xfe\x18")) << "DONT TTYPE";
    EXPECT_TRUE(Has(wire.commands, IAC "\xfe\x27")) << "DONT NEW-ENVIRON";
    EXPECT_TRUE(Has(wire.commands, IAC "\xfc\x18")) << "WONT TTYPE";
    // An ANSI-BBS terminal: no questions, no 24-bit or 256 colours, no bright backgrounds.
    EXPECT_EQ(wire.data.find("\x1b[c"), std::string::npos);
    EXPECT_EQ(wire.data.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(wire.data.find("\x1bP"), std::string::npos);
    bool bold = false;
    for (int p : SgrParameters(wire.data)) {
        EXPECT_TRUE(p == 0 || p == 1 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47)) << p;
        bold |= p == 1;
    }
    EXPECT_TRUE(bold) << "a bright foreground as bold";
    EXPECT_NE(wire.data.find('\xdb'), std::string::npos) << "code page 437's full block as its byte";
    EXPECT_EQ(wire.data.find("\xe2\x96\x88"), std::string::npos) << "and not in UTF-8";
}

TEST(Door, AnEndedConnectionIsAHangUp) {
    DoorPeer door;
    const std::string records = MakeTempDir();
    door.Start({"--records", records, "--log", door.dir + "/log"});
    door.Send(kNaws80x25);
    ASSERT_TRUE(door.ReadUntilData(kMenuShown));
    door.Send("\r");
    ASSERT_TRUE(door.ReadUntilData(kCursorShown));
    door.Send("Half a na");
    door.ReadUntil([](const std::string&) { return false; }, 200ms);
    door.Hangup();
    EXPECT_EQ(door.Wait(2s), 128 + SIGHUP);
    EXPECT_EQ(FilesIn(records).size(), 0u) << "nothing saved";
    const std::string log = ReadWholeFile(door.dir + "/log");
    EXPECT_NE(log.find(" peer=local node=- handle=\"\" outcome=\"hung up\" record=\"\" status=129 "), std::string::npos)
        << log;
}

// A board that loses the caller closes the connection and sends the door
// SIGHUP as well: a signal that is already waiting when the program acts on
// the hang-up still leaves the session's line in the log. (The program is
// started with SIGHUP blocked, so the signal is surely waiting by then.)
TEST(Door, AHangUpWithItsSignalWaitingIsStillLogged) {
    DoorPeer door;
    sigset_t hangUp, before;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &hangUp, &before), 0);
    door.Start({"--log", door.dir + "/log"});
    sigprocmask(SIG_SETMASK, &before, nullptr);
    door.Send(kNaws80x25);
    ASSERT_TRUE(door.ReadUntilData(kMenuShown));
    door.Signal(SIGHUP);
    door.Hangup();
    EXPECT_EQ(door.Wait(), 128 + SIGHUP);
    const std::string log = ReadWholeFile(door.dir + "/log");
    EXPECT_NE(log.find(" outcome=\"hung up\" record=\"\" status=129 "), std::string::npos) << log;
}

// An applicant who closes the window on the closing screen has applied: the
// record is in the folder, and the log line counts it as saved, names it,
// and gives the status of the hang-up. The connection holds little and the
// test reads nothing after the last key, so the closing screen is still on
// its way when the connection goes.
TEST(Door, AHangUpAfterTheSaveIsLoggedAsSaved) {
    DoorPeer door;
    door.sendBuffer = 4096;
    const std::string records = MakeTempDir();
    door.Start({"--records", records, "--log", door.dir + "/log"});
    door.Send(kNaws80x25);
    ASSERT_TRUE(door.ReadUntilData(kMenuShown));
    door.Send("\r");
    ASSERT_TRUE(door.ReadUntilData(kCursorShown));
    door.Send("Jo Sample\rjosample\x1b");  // the name, the handle, and Esc: saved
    ASSERT_TRUE(WaitUntil([&] { return Exists(records + "/josample.app"); }));
    door.Hangup();
    EXPECT_EQ(door.Wait(), 128 + SIGHUP);
    EXPECT_EQ(FilesIn(records), std::vector<std::string>{"josample.app"});
    const std::string log = ReadWholeFile(door.dir + "/log");
    EXPECT_NE(log.find(" handle=\"josample\" outcome=\"saved\" record=\"josample.app\" status=129 "),
              std::string::npos)
        << log;
}

// A board runs the door on the caller's connection and carries on with the
// caller once the door ends, however it ends: the door leaves the connection
// open, and blocking as the board had it.
TEST(Door, ABoardsConnectionIsLeftToTheBoard) {
    const struct {
        const char* way;
        const char* keys;
        int status;
    } ways[] = {{"back to the board", "\x1b[B\r", 0}, {"Ctrl-C", "\x03", 128 + SIGINT}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        DoorPeer door;
        door.boardHoldsIt = true;
        FILE* f = std::fopen((door.dir + "/DOOR32.SYS").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("2\r\n7\r\n38400\r\nSome BBS 1.0\r\n17\r\nJo Sample\r\njosample\r\n20\r\n45\r\n1\r\n3\r\n", f);
        std::fclose(f);
        door.Start({"--dropfile", "DOOR32.SYS"});
        door.Send(kNaws80x25);
        ASSERT_TRUE(door.ReadUntilData(kMenuShown));
        door.Send(w.keys);
        ASSERT_EQ(door.Wait(), w.status) << door.Stderr();
        EXPECT_EQ(fcntl(door.BoardEnd(), F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
        const std::string back = "back at the board";
        ASSERT_EQ(send(door.BoardEnd(), back.data(), back.size(), MSG_NOSIGNAL), static_cast<ssize_t>(back.size()))
            << "the door shut the connection: " << std::strerror(errno);
        EXPECT_TRUE(door.ReadUntil([&](const std::string& o) { return o.find(back) != std::string::npos; }, 2s));
    }
}

TEST(Door, CtrlCEndsItAsInATerminal) {
    for (const std::string& interrupt : {std::string("\x03"), std::string(IAC "\xf4")}) {
        DoorPeer door;
        door.Start({});
        door.Send(kNaws80x25);
        ASSERT_TRUE(door.ReadUntilData(kMenuShown));
        door.Send(interrupt);
        EXPECT_EQ(door.Wait(), 128 + SIGINT);
        // The terminal was given back: plain colours, the cursor shown.
        EXPECT_NE(ReadWire(door.Output()).data.rfind("\x1b[0m"), std::string::npos);
    }
}

// Started from a terminal, with the connection on standard input and
// output: the terminal is neither written to nor put in another mode.
TEST(Door, TheTerminalItWasStartedFromIsLeftAlone) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    DoorPeer door;
    door.controllingTty = slave;
    door.Start({});
    door.Send(kNaws80x25);
    ASSERT_TRUE(door.ReadUntilData(kMenuShown));
    door.Send("\x03");
    EXPECT_EQ(door.Wait(), 128 + SIGINT) << door.Stderr();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the terminal's modes";
    fcntl(master, F_SETFL, O_NONBLOCK);
    char b[256];
    EXPECT_LE(read(master, b, sizeof b), 0) << "bytes written to the terminal";
    close(master);
    close(slave);
}

TEST(Door, ATerminalIsNoConnection) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string dir = MakeTempDir();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        const std::string err = dir + "/err";
        if (!freopen(err.c_str(), "w", stderr)) _exit(127);
        execl(AppBinary(), AppBinary(), "--door", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(ReadWholeFile(dir + "/err"),
              "tovaskel-apply: --door takes the connection on standard input and output, not a terminal\n");
}

TEST(Door, TheDropFile) {
    const std::string door32 = "2\r\n7\r\n38400\r\nSome BBS 1.0\r\n17\r\nJo Sample\r\njosample\r\n20\r\n45\r\n";
    {
        // Plain ASCII is refused, in one line on the connection.
        DoorPeer door;
        FILE* f = std::fopen((door.dir + "/DOOR32.SYS").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs((door32 + "0\r\n3\r\n").c_str(), f);
        std::fclose(f);
        door.Start({"--dropfile", "DOOR32.SYS"});
        EXPECT_EQ(door.Wait(), 1);
        EXPECT_EQ(ReadWire(door.Output()).data, "This application form needs a terminal that shows ANSI.\r\n");
    }
    {
        // The node goes into the log; the time left (45 minutes) does not
        // lengthen a shorter --time-limit.
        DoorPeer door;
        FILE* f = std::fopen((door.dir + "/DOOR32.SYS").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs((door32 + "1\r\n3\r\n").c_str(), f);
        std::fclose(f);
        door.Start({"--dropfile", "DOOR32.SYS", "--time-limit", "0.02", "--log", "log"});
        EXPECT_EQ(door.Wait(10s), 124);
        const std::string log = ReadWholeFile(door.dir + "/log");
        EXPECT_NE(log.find(" node=3 "), std::string::npos) << log;
        EXPECT_NE(log.find("outcome=\"time limit\""), std::string::npos) << log;
        EXPECT_NE(ReadWire(door.Output()).data.find("nothing was saved\r\n"), std::string::npos);
    }
    {
        DoorPeer door;
        door.Start({"--dropfile", "missing.sys"});
        EXPECT_EQ(door.Wait(), 2);
        EXPECT_EQ(door.Stderr(), "tovaskel-apply: cannot use the drop file missing.sys: No such file or directory\n");
    }
}

// A real telnet client in tmux, systemd's socket activation between it and the
// program, on 127.0.0.1.
class TelnetService : public tmux_pane::Pane {
protected:
    pid_t service = -1;
    int port = 0;
    std::string records, log;

    void SetUp() override {
        Pane::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v telnet >/dev/null && command -v systemd-socket-activate >/dev/null") != 0)
            GTEST_SKIP() << "telnet or systemd-socket-activate is not installed";
        records = MakeTempDir();
        log = MakeTempDir() + "/log";
        // A free port: the system picks one, we let it go and listen there.
        for (int attempt = 0; attempt < 5 && service < 0; ++attempt) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof a;
            if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
                FAIL() << std::strerror(errno);
            port = ntohs(a.sin_port);
            close(s);
            const std::string listen = "127.0.0.1:" + std::to_string(port);
            service = fork();
            if (service == 0) {
                setsid();
                if (chdir(records.c_str()) != 0) _exit(127);
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                unsetenv("TMUX");
                execlp("systemd-socket-activate", "systemd-socket-activate", "--inetd", "-a", "-l", listen.c_str(),
                       TOVASKEL_APP_BINARY, "--door", "--records", records.c_str(), "--log", log.c_str(),
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            // Listening once a connection is taken.
            const bool up = WaitUntil([&] {
                const int c = ::socket(AF_INET, SOCK_STREAM, 0);
                const bool ok = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                close(c);
                int st;
                return ok || waitpid(service, &st, WNOHANG) == service;
            });
            int st;
            if (!up || waitpid(service, &st, WNOHANG) == service) service = -1;
        }
        ASSERT_GT(service, 0) << "no service could listen";
    }
    void TearDown() override {
        if (service > 0) {
            kill(-service, SIGTERM);
            waitpid(service, nullptr, 0);
        }
        Pane::TearDown();
    }
};

TEST_F(TelnetService, AnApplicantFillsTheFormOverTelnet) {
    Open(80, 25);
    Type("telnet -E 127.0.0.1 " + std::to_string(port));
    Keys("Enter");
    // The menu's words come through, whatever the pane makes of code page 437.
    ASSERT_TRUE(WaitUntil([&] { return Screen().find(kMenuShown) != std::string::npos; })) << Screen();
    Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(); })) << Screen();
    for (const char* answer : kWorkedAnswers) {
        Type(answer);
        Keys("Enter");
    }
    ASSERT_TRUE(WaitUntil([&] { return Exists(records + "/josample.app"); })) << Screen();
    ASSERT_TRUE(WaitUntil([&] { return ScreenWithHistory().find("Connection closed") != std::string::npos; }))
        << ScreenWithHistory();
    EXPECT_EQ(ReadWholeFile(records + "/josample.app"), kWorkedRecord);
    std::vector<std::string> files = FilesIn(records);
    files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return f[0] == '.'; }), files.end());
    EXPECT_EQ(files, std::vector<std::string>{"josample.app"}) << "one record, under the handle as typed";
    // The log names the telnet client's own address and port.
    const std::string line = ReadWholeFile(log);
    EXPECT_NE(line.find(" peer=127.0.0.1:"), std::string::npos) << line;
    EXPECT_NE(line.find(" handle=\"josample\" outcome=\"saved\" record=\"josample.app\" status=0 "), std::string::npos)
        << line;
}
