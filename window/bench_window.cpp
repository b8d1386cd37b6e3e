// tovaskel-bench-window: what a present costs the window (the picture drawn,
// uploaded, scaled and shown), in microseconds, at a given scale and shape.
// Usage: tovaskel-bench-window [--scale N] [--aspect 4:3] [--frames N]
// It opens a real window: run it on a desktop, under Xvfb, or with
// SDL_VIDEODRIVER=offscreen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "vga/picture.h"
#include "window/host_window.h"

int main(int argc, char** argv) {
    WindowOptions options;
    options.scale = 1;
    int frames = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--scale") == 0) options.scale = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--aspect") == 0) options.monitorShape = std::strcmp(argv[i + 1], "4:3") == 0;
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    }
    WindowHostStart(options);
    std::vector<double> us;
    for (int i = 0; i < frames; ++i) {
        pc::CellAt(1 + i % 80, 1 + i / 80 % 25).character = static_cast<uint8_t>(i);
        pc::NoteChange();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a frame since the last draw
        const auto start = std::chrono::steady_clock::now();
        HostPresent();
        HostPollInput();  // where the present is drawn
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("present, scale %d%s: median %.0f us, 90%% %.0f us, max %.0f us (%d frames)\n", options.scale,
                options.monitorShape ? " 4:3" : "", us[us.size() / 2], us[us.size() * 9 / 10], us.back(), frames);
    // The picture alone, without the window.
    std::vector<uint8_t> dots(vga::kPictureBytes);
    std::vector<double> draw;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vga::DrawPicture(pc::TheMachine, vga::PhaseAt(i * 100), dots.data());
        draw.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(draw.begin(), draw.end());
    std::printf("of which the picture: median %.0f us\n", draw[draw.size() / 2]);
    WindowHostStop();
    return 0;
}
