// The window program as a person runs it, driven through its test commands:
// SDL key, text and close events, and pictures read back from the window.
// Each run has a display of its own (an Xvfb that picks a free number), or
// SDL's offscreen driver where there is no Xvfb, and writes its sound to a
// file through SDL's disk driver. Every wait polls with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/rgb_picture.h"

bool ReadPpm(const std::string& path, RgbPicture& out);

// Dots that differ between two pictures of 80 x 25 cells, leaving out the
// cells for which skip is true; a description of the first few in where.
long DifferingDots(const RgbPicture& a, const RgbPicture& b, const std::function<bool(int column, int row)>& skip,
                   std::string* where = nullptr);

bool WaitUntil(const std::function<bool()>& ready, std::chrono::seconds patience = std::chrono::seconds(30));

// How a run is started.
struct Launch {
    std::string program = TOVASKEL_WINDOW_BINARY;
    bool noTerminal = false;  // in a session of its own, with no controlling terminal
    bool display = true;      // DISPLAY set (to the offscreen driver's stand-in where there is no Xvfb)
    // On a desktop: a 1920 x 1080 Xvfb of its own with openbox managing its
    // windows (these runs need Xvfb and openbox; see DesktopMissing).
    bool desktop = false;
    // SDL_VIDEODRIVER set to the display's driver; unset, SDL picks one.
    bool videoDriver = true;
    std::string displayName;  // DISPLAY itself, where not empty
    // The largest regular file the program may write, in bytes (SIGXFSZ
    // ignored, so a write beyond it fails); 0 for no limit. Its shots then
    // come through a pipe (ShotThroughPipe).
    long fileSizeLimit = 0;
    std::vector<std::pair<std::string, std::string>> env;  // set last
};

// Why runs on a desktop cannot be made here; empty when they can.
std::string DesktopMissing();
// The DISPLAY of that desktop.
std::string DesktopDisplay();
// A DISPLAY at which no X server listens.
std::string StaleDisplay();

// Runs a command (through sh) and gives its standard output; -1 in status
// when it failed to start or ended other than with 0.
std::string Output(const std::string& command, int* status = nullptr);

class WindowRun {
public:
    // Starts the program in a fresh folder with these arguments.
    explicit WindowRun(const std::vector<std::string>& args, const Launch& launch = Launch{});
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    void Command(const std::string& line);
    // The window as it shows now; empty if no picture came.
    RgbPicture Shot();
    // The same, written by the program into a pipe, which no file size
    // limit stops.
    RgbPicture ShotThroughPipe();
    // Waits for the program to end; its status, or -1 if it went on.
    int Wait(std::chrono::seconds patience = std::chrono::seconds(30));

    const std::string& Dir() const { return dir_; }
    pid_t Pid() const { return pid_; }
    std::string AudioFile() const { return dir_ + "/audio.raw"; }
    std::string Stderr() const;
    // Whether the program still runs, and where it waits (for a failure's
    // message).
    std::string State() const;
    // Where the window is shown: "x11" or "offscreen".
    static std::string VideoDriver();

private:
    std::string dir_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int shots_ = 0;
    bool ended_ = false;
};
