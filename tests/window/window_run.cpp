/*
 * Starts a program under test in a child process, drives it by lines written to its standard
 * input, and collects pictures, output and exit status from a fresh folder. A run first obtains a
 * shared X server, started on first use, and falls back to the offscreen driver when the ordinary
 * one cannot start. The constructor forks and execs the program; Command then feeds the pipe, and
 * both shot methods send a command and wait for the picture it asks for. Wait reaps the program
 * and sets ended_, which the destructor and State consult before using pid_ again.
 */
#include "tests/window/window_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/sim_process.h"

namespace {

// The display of this test process, started on first use and ended with it.
struct Display {
    pid_t pid = -1;
    pid_t manager = -1;  // the window manager on it, if any
    std::string name;  // ":N", or empty for the offscreen driver

    explicit Display(const char* screen = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            // Descriptor 3 is the number given to -displayfd below. If the pipe's read end already
            // was 3, dup2 has replaced it, so closing it here would close the write end instead.
            dup2(fds[1], 3);
            if (fds[0] != 3) close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            // Reached only if exec fails; _exit keeps the forked copy from running this process's
            // exit handlers and static destructors.
            _exit(127);
        }
        // Without this close the loop below would see no end of data when Xvfb dies early, and
        // would wait out its ten seconds.
        close(fds[1]);
        // Xvfb writes the number it found free once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) {
            name = ":" + number;
        } else if (pid > 0) {
            // No number came, so the child is ended and reaped here, and pid goes back to -1 to
            // keep the destructor from signalling it again.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Display() {
        // The manager goes before the server it is connected to. The tests for a positive pid
        // matter: kill with -1 would signal every process this one may signal.
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

Display& TheDisplay() {
    static Display display;
    return display;
}

// A Full HD screen with openbox, started once it takes connections; its
// name stays empty when either cannot be had.
Display& TheDesktop() {
    static Display desktop = [] {
        Display d("1920x1080x24");
        if (d.name.empty()) return d;
        d.manager = fork();
        if (d.manager == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", d.name.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // openbox names its theme on the root window once it has read its
        // configuration and theme, the slow part of its start, just before
        // it takes the windows' requests.
        const std::string check = "DISPLAY=" + d.name + " xprop -root _OB_THEME 2>/dev/null";
        // For a property that is not set, xprop prints no " = ". On a timeout only the name is
        // cleared; the pids stay, so the destructor still ends both processes.
        if (!WaitUntil([&] { return Output(check).find(" = ") != std::string::npos; }, std::chrono::seconds(20)))
            d.name.clear();
        return d;
    }();
    return desktop;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool ReadPpm(const std::string& path, RgbPicture& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> out.width >> out.height >> max;
    // Takes the single whitespace byte after the maximum; the dots start right behind it, and
    // skipping more could swallow dots whose value looks like a space.
    in.get();
    if (!in || magic != "P6" || max != 255) return false;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return static_cast<bool>(in);
}

long DifferingDots(const RgbPicture& a, const RgbPicture& b, const std::function<bool(int column, int row)>& skip,
                   std::string* where) {
    // Only 720 x 400 pictures are compared, 80 x 25 cells of 9 x 16 dots. Another size counts as
    // all 288000 dots differing, so a missing picture cannot pass for an equal one.
    if (a.width != b.width || a.height != b.height || a.width != 720 || a.height != 400) {
        if (where) {
            *where = "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
                     std::to_string(b.width) + "x" + std::to_string(b.height);
        }
        return 720L * 400;
    }
    long differing = 0;
    std::ostringstream first;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // Cells count from 1: dot (719, 399) lies in column 719 / 9 + 1 = 80 and row 399 / 16
            // + 1 = 25.
            const int column = x / 9 + 1, row = y / 16 + 1;
            if (skip && skip(column, row)) continue;
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) == 0) continue;
            if (differing++ < 5) {
                first << " (" << x << "," << y << " in cell " << column << "," << row << ": " << int(a.rgb[i]) << ","
                      << int(a.rgb[i + 1]) << "," << int(a.rgb[i + 2]) << " vs " << int(b.rgb[i]) << ","
                      << int(b.rgb[i + 1]) << "," << int(b.rgb[i + 2]) << ")";
            }
        }
    }
    if (where) *where = first.str();
    return differing;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::seconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline, so a condition met during the final sleep still counts,
    // and a patience of zero still tests once.
    return ready();
}

std::string Output(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int s = pclose(p);
    // An exit code is passed on as it is; an end by a signal gives -1, the same as a failed popen.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string DesktopMissing() {
    int status = 0;
    Output("command -v Xvfb openbox xdotool xprop >/dev/null", &status);
    if (status != 0) return "Xvfb, openbox, xdotool and xprop are needed";
    return TheDesktop().name.empty() ? "the desktop did not start" : "";
}

std::string DesktopDisplay() { return TheDesktop().name; }

std::string StaleDisplay() {
    // Looks for a number with neither a socket nor a lock file. Nothing reserves it, so a server
    // started later could still take it.
    for (int n = 1000;; ++n) {
        const std::string number = std::to_string(n);
        if (!Exists("/tmp/.X11-unix/X" + number) && !Exists("/tmp/.X" + number + "-lock")) return ":" + number;
    }
}

std::string WindowRun::VideoDriver() { return TheDisplay().name.empty() ? "offscreen" : "x11"; }

WindowRun::WindowRun(const std::vector<std::string>& args, const Launch& launch) : dir_(MakeTempDir()) {
    // Fetched before the fork, so that the server belongs to this process and later runs share it.
    const Display& display = launch.desktop ? TheDesktop() : TheDisplay();
    std::signal(SIGPIPE, SIG_IGN);  // a command to a program that has ended goes nowhere
    std::vector<std::string> all = {launch.program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not grow or change from here until
    // exec.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        // Relative file names now land in dir_, among them the output files and audio.raw below. A
        // relative program path would be looked up from there too.
        if (chdir(dir_.c_str()) != 0) _exit(127);
        if (launch.noTerminal) setsid();
        const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setenv("TOVASKEL_WINDOW_TEST", "1", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "audio.raw", 1);
        // Clears what the test's own environment would pass on, so that only the launch options
        // decide. Later settings win: displayName replaces the DISPLAY chosen here, and launch.env
        // replaces anything before it.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        if (display.name.empty()) {
            if (launch.videoDriver) setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // Its OpenGL surfaces keep the size they were made with.
            setenv("SDL_RENDER_DRIVER", "software", 1);
            if (launch.display) setenv("DISPLAY", ":0", 1);
        } else {
            if (launch.videoDriver) setenv("SDL_VIDEODRIVER", "x11", 1);
            if (launch.display) setenv("DISPLAY", display.name.c_str(), 1);
        }
        if (!launch.displayName.empty()) setenv("DISPLAY", launch.displayName.c_str(), 1);
        if (launch.fileSizeLimit > 0) {
            // An ignored signal stays ignored through exec, so a write past the limit returns an
            // error to the program instead of killing it.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[0]);
    commands_ = fds[1];
    // Keeps programs started later from inheriting this write end; one that held it would keep
    // this program from seeing the end of its input when commands_ is closed.
    fcntl(commands_, F_SETFD, FD_CLOEXEC);
}

WindowRun::~WindowRun() {
    if (commands_ >= 0) close(commands_);
    // Once Wait has reaped the program its pid may belong to another process, so it must not be
    // signalled.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void WindowRun::Command(const std::string& line) {
    const std::string text = line + "\n";
    if (commands_ >= 0) {
        [[maybe_unused]] const ssize_t n = write(commands_, text.data(), text.size());
    }
}

RgbPicture WindowRun::Shot() {
    // The counter, shared with ShotThroughPipe, gives each shot a new name, so an earlier picture
    // cannot satisfy the wait.
    const std::string path = dir_ + "/shot" + std::to_string(++shots_) + ".ppm";
    Command("shot " + path);
    RgbPicture picture;
    if (WaitUntil([&] { return Exists(path); }, std::chrono::seconds(10))) ReadPpm(path, picture);
    unlink(path.c_str());
    return picture;
}

RgbPicture WindowRun::ShotThroughPipe() {
    const std::string path = dir_ + "/shot" + std::to_string(++shots_) + ".ppm";
    // The program writes the picture to path.part before it renames it.
    const std::string part = path + ".part";
    RgbPicture picture;
    if (mkfifo(part.c_str(), 0600) != 0) return picture;
    // The read end is open before the command goes out, so the program finds a reader when it
    // opens the pipe. O_NONBLOCK lets this open return with no writer there yet.
    const int fd = open(part.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return picture;
    Command("shot " + path);
    std::string bytes;
    bool opened = false;  // the writer's end: an end of data only counts after it
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Sleeps at most 50 ms for data, so the loop neither spins nor overruns its deadline by
        // much.
        poll(&p, 1, 50);
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
            opened = true;
        } else if (n == 0 && opened) {
            break;
        } else if (n == 0 && (p.revents & POLLHUP)) {
            // A writer that came and went without data: the hang-up tells this from a pipe nobody
            // has opened yet, where read also gives 0.
            break;
        }
    }
    close(fd);
    // The pipe carries one name or the other, depending on whether the program got as far as the
    // rename; removing both covers either case.
    unlink(part.c_str());
    unlink(path.c_str());
    const std::string copy = dir_ + "/piped.ppm";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before ReadPpm opens it.
    std::ofstream(copy, std::ios::binary) << bytes;
    ReadPpm(copy, picture);
    unlink(copy.c_str());
    return picture;
}

int WindowRun::Wait(std::chrono::seconds patience) {
    int status = 0;
    // waitpid gives 0 while the program runs and its pid once, on reaping it. A second Wait after
    // that would use up its patience and return -1.
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, patience);
    if (!ended) return -1;
    ended_ = true;
    // An end by a signal is told as a shell does: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string WindowRun::Stderr() const { return ReadWholeFile(dir_ + "/stderr"); }

std::string WindowRun::State() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    if (ended_ || !Exists(proc)) return "the program has ended";
    std::string state = ReadWholeFile(proc + "/stat");
    // The name in parentheses may itself hold spaces or parentheses, so the last one is sought.
    // From "12 (a b) S 1" the character two places on is "S". A program that has exited but is not
    // yet reaped still has its entry, with state Z.
    const size_t close = state.rfind(')');
    state = close == std::string::npos ? "?" : state.substr(close + 2, 1);
    return "the program runs (state " + state + "), waiting in " + ReadWholeFile(proc + "/wchan");
}
