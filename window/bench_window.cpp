// tovaskel-bench-window: what the window costs, each figure beside its goal.
//
// The window program itself, run at scale 2 on the display of DISPLAY (an
// Xvfb of 1920 x 1080: bench/window.sh starts one), through each way its
// picture can go to the window: the CPU it takes while the title menu's
// message turns, while the form's cursor blinks, and in the form
// fullscreen; its resident size and its threads. Then, in this process, what
// one present costs (the picture drawn, the changed lines sent, shown).
//
// Usage: tovaskel-bench-window [--seconds N]   (each CPU figure over N
// seconds of real time, default 10)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "vga/picture.h"
#include "window/host_window.h"
#include "window/present.h"

namespace {

constexpr double kTitleGoal = 3.0;  // % of a core on the title menu, scale 2
constexpr double kFormGoal = 5.0;   // % of a core in the form, scale 2
constexpr double kResidentGoalMb = 50.0;

struct Way {
    const char* name;
    const char* renderDriver;  // SDL_RENDER_DRIVER, or nullptr for the program's own choice
};
const Way kWays[] = {{"the window's own surface (the choice on X11)", nullptr},
                     {"SDL's OpenGL renderer (here Mesa's llvmpipe)", "opengl"},
                     {"SDL's software renderer", "software"}};

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// user + system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields from the third (state) on; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status ("VmRSS", "VmHWM", "Threads"), as a number.
long StatusField(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The window program, driven through its test commands on standard input.
struct Run {
    pid_t pid = -1;
    int commands = -1;

    explicit Run(const Way& way) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            setenv("TOVASKEL_WINDOW_TEST", "1", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (way.renderDriver)
                setenv("SDL_RENDER_DRIVER", way.renderDriver, 1);
            else
                unsetenv("SDL_RENDER_DRIVER");
            execl(TOVASKEL_WINDOW_BINARY, TOVASKEL_WINDOW_BINARY, "--scale", "2", "--seed", "8",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        commands = fds[1];
    }
    ~Run() {
        if (commands >= 0) close(commands);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void Command(const char* line) const {
        [[maybe_unused]] const ssize_t n = write(commands, line, std::strlen(line));
    }
    bool Alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

double CpuPercentOver(const Run& run, double seconds) {
    const double before = CpuSeconds(run.pid);
    const auto start = std::chrono::steady_clock::now();
    Sleep(seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (CpuSeconds(run.pid) - before) / wall * 100;
}

void Row(const char* figure, const std::string& measured, const char* goal = "", const char* met = "") {
    std::printf("    %-44s %22s  %-12s %s\n", figure, measured.c_str(), goal, met);
}

std::string Format(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

void MeasureWay(const Way& way, double seconds) {
    std::printf("  %s\n", way.name);
    Run run(way);
    // The opening fade, then the title menu at rest.
    Sleep(2.5);
    if (!run.Alive()) {
        std::printf("    the window program did not start (is DISPLAY an X server?)\n");
        return;
    }
    const double title = CpuPercentOver(run, seconds);
    run.Command("key Return\n");
    Sleep(2.0);  // the wipe and the form's fade
    const double form = CpuPercentOver(run, seconds);
    const long resident = StatusField(run.pid, "VmRSS"), peak = StatusField(run.pid, "VmHWM");
    const long threads = StatusField(run.pid, "Threads");
    run.Command("key F11\n");
    Sleep(1.0);
    const double fullscreen = CpuPercentOver(run, seconds);
    const double mb = static_cast<double>(resident) / 1024, peakMb = static_cast<double>(peak) / 1024;
    Row("CPU, title menu (the message turning)", Format("%.2f %%", title), "<= 3 %", title <= kTitleGoal ? "yes" : "NO");
    Row("CPU, form (the cursor blinking)", Format("%.2f %%", form), "<= 5 %", form <= kFormGoal ? "yes" : "NO");
    Row("CPU, form fullscreen (1920 x 1080)", Format("%.2f %%", fullscreen));
    Row("resident size (peak)", Format("%.1f MB (%.1f)", mb, peakMb), "<= 50 MB", peakMb <= kResidentGoalMb ? "yes" : "NO");
    Row("threads", std::to_string(threads));
}

// What one present costs in this process, through the program's own way.
void MeasurePresent(int frames) {
    WindowOptions options;
    options.scale = 2;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WindowHostStart(options);
    std::vector<double> us;
    for (int i = 0; i < frames; ++i) {
        pc::SetUpMachine([i](pc::Machine& m) {
            pc::CellIn(m, 1 + i % 80, 1 + i / 80 % 25).character = static_cast<uint8_t>(i);
            ++m.changes;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a frame since the last draw
        const auto start = std::chrono::steady_clock::now();
        HostPresent();
        HostPollInput();  // where the present is drawn
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("  a present of one changed cell, scale 2, %s (%d frames)\n", present::Name(), frames);
    Row("median (90 %, max)", Format("%.0f us (%.0f", us[us.size() / 2], us[us.size() * 9 / 10]) +
                                  Format(", %.0f)", us.back()));
    std::vector<uint8_t> dots(vga::kPictureBytes);
    std::vector<double> draw;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vga::DrawPicture(pc::TheMachine, vga::PhaseAt(i * 100), dots.data());
        draw.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(draw.begin(), draw.end());
    Row("of which the picture drawn, median", Format("%.0f us", draw[draw.size() / 2]));
    WindowHostStop();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "tovaskel-bench-window: needs DISPLAY (bench/window.sh runs it under an Xvfb)\n");
        return 2;
    }
    std::printf("    %-44s %22s  %-12s %s\n", "figure", "measured", "goal", "met");
    std::printf("The window program at scale 2 on DISPLAY %s (CPU over %.0f s of each)\n", display, seconds);
    for (const Way& way : kWays) MeasureWay(way, seconds);
    std::fflush(stdout);
    std::printf("In this process\n");
    MeasurePresent(300);
    return 0;
}
