// The window host: the seam of platform/host.h on an SDL window.
//
// One thread runs the program and the window. Every wait sleeps in SDL's
// event wait, so keys and the window's own events are taken while the
// program pauses, and ends with a precise sleep to the absolute deadline.
// Keys go into a queue of the host first and from there into the PC's
// keyboard buffer as it has room, so nothing typed ahead is lost.
//
// The picture goes to the window as window/present.h says: only the lines
// that changed, and nothing when nothing did. The blink and the cursor turn
// at the VGA's rate: the picture is drawn again at each turn that shows.
// What the program told at its end is shown in a box on its last screen
// (window/notice.h) until the window is closed.
//
// The speaker is a square wave made in the audio callback (window/speaker.h).
#include "window/host_window.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/machine.h"
#include "vga/icon.h"
#include "vga/picture.h"
#include "window/keymap.h"
#include "window/layout.h"
#include "window/notice.h"
#include "window/present.h"
#include "window/speaker.h"

namespace {

constexpr char kTitle[] = "tovaskel-apply";
// The desktop entry's name: the window's class on X11 and its app id on
// Wayland, so that a dock groups the window with its launcher.
constexpr char kDesktopName[] = "tovaskel-apply";
constexpr int kWindowIconSize = 64;
constexpr int kKeyQueueCapacity = 4096;  // presses typed ahead of the program
constexpr int kAudioSamples = 480;  // 10 ms a buffer
// The picture is drawn at most once a frame (kFrameIntervalMs): more often no
// one could see, and a run of short pauses (a wipe's) keeps to its time.
// Waits hand over to a precise sleep this close to their deadline.
constexpr int64_t kPreciseSleepNs = 2000000;

// Module state
WindowOptions Options;
SDL_Window* Window;
int WindowedWidth, WindowedHeight;  // the window's size before fullscreen
SDL_AudioDeviceID Audio;
timespec StartTime;
uint8_t Dots[vga::kPictureBytes];
WindowKey Keys[kKeyQueueCapacity];
int KeyHead, KeyCount;
bool SwallowText;  // the next text event belongs to a key taken with Ctrl or Alt
int64_t NextBlinkAt = INT64_MAX;
int64_t LastDrawAt = INT64_MIN / 2;
bool PresentWanted;  // the machine has changed since the picture was drawn
bool Ended;  // the program has ended: the window waits for a key or to be closed
int EndCode;
char Told[2 * kToldBytes + 1];  // what the program told at its end, shown on its last screen
Uint32 CommandEvent = static_cast<Uint32>(-1);  // test commands that the window itself answers
char* PendingShot;  // where to write the next picture of the window (test commands)

enum CommandCode { kShot = 1, kSize };

int64_t Nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<int64_t>(t.tv_sec) - StartTime.tv_sec) * 1000000000 + (t.tv_nsec - StartTime.tv_nsec);
}

void SleepUntilNs(int64_t ns) {
    timespec t = StartTime;
    t.tv_sec += static_cast<time_t>(ns / 1000000000);
    t.tv_nsec += static_cast<long>(ns % 1000000000);
    if (t.tv_nsec >= 1000000000) {
        t.tv_nsec -= 1000000000;
        ++t.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// --- The picture

// Draws the machine, and shows it where it differs from what the window
// shows (all of it where whole: the window was resized or uncovered).
void Draw(bool whole = false) {
    const int64_t now = Nanoseconds() / 1000000;
    vga::DrawPicture(pc::TheMachine, vga::PhaseAt(now), Dots);
    if (Ended) notice::Draw(Told, Dots);
    present::Show(Dots, whole, PendingShot);
    if (PendingShot) {
        SDL_free(PendingShot);
        PendingShot = nullptr;
    }
    PresentWanted = false;
    LastDrawAt = now;
    NextBlinkAt = vga::NextPhaseTurn(pc::TheMachine, now);
}

// A present is drawn at the host's next call, where the program waits or
// polls, once a frame has passed since the last, so that its cost falls
// inside the program's pauses and not between what it asks for: a VGA shows
// what is written to it without the program waiting for the picture.
int64_t NextDrawAt() { return PresentWanted ? LastDrawAt + kFrameIntervalMs : INT64_MAX; }

void DrawIfWanted() {
    if (Nanoseconds() / 1000000 >= NextDrawAt()) Draw();
}

// --- Keys and the window's events

[[noreturn]] void Finish(int code) {
    WriteToldAtEnd();
    if (Audio) SDL_CloseAudioDevice(Audio);
    SDL_Quit();
    std::exit(code);
}

// Closing the window, or Ctrl-C: the program ends where it is, as it does in
// a terminal at Ctrl-C, with nothing saved; once it has ended by itself, with
// its own exit code.
[[noreturn]] void Closed() { Finish(Ended ? EndCode : 130); }

// The window manager is told the smallest size: the picture at one window
// pixel a dot.
void KeepSmallestSize() {
    const Size smallest = SmallestWindow(Options.monitorShape);
    SDL_SetWindowMinimumSize(Window, smallest.width, smallest.height);
}

// Out of fullscreen the window takes its size from before again, also where
// no window manager keeps it.
void ToggleFullscreen() {
    if (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(Window, 0);
        KeepSmallestSize();
        SDL_SetWindowSize(Window, WindowedWidth, WindowedHeight);
    } else {
        SDL_GetWindowSize(Window, &WindowedWidth, &WindowedHeight);
        SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    Draw(true);
}

void QueueKey(WindowKey key) {
    if (KeyCount == kKeyQueueCapacity) return;  // far more than anyone types ahead
    Keys[(KeyHead + KeyCount++) % kKeyQueueCapacity] = key;
}

// Hands queued keys to the PC's keyboard buffer while it has room; a key of
// two codes waits until both fit.
void FeedMachine() {
    while (KeyCount > 0) {
        const WindowKey& k = Keys[KeyHead];
        if (!(k.code == pc::kExtendedKey ? pc::PushExtendedKey(k.scan) : pc::PushKey(k.code))) break;
        KeyHead = (KeyHead + 1) % kKeyQueueCapacity;
        --KeyCount;
    }
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
    const KeyResult r = TranslateKeyDown(e.keysym);
    SwallowText = r.swallowText;
    switch (r.action) {
        case KeyAction::Fullscreen:
            if (!e.repeat) ToggleFullscreen();
            return;
        case KeyAction::Interrupt:
            Closed();
        case KeyAction::Press:
        case KeyAction::None:
            break;
    }
    if (Ended) {
        // The last screen stays until a key is pressed.
        if (!e.repeat && !IsModifierKey(e.keysym.scancode)) Finish(EndCode);
        return;
    }
    if (r.action == KeyAction::Press) QueueKey(r.key);
}

void OnText(const SDL_TextInputEvent& e) {
    if (SwallowText || Ended) {
        SwallowText = false;
        return;
    }
    WindowKey typed[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const int n = TranslateText(e.text, typed, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    for (int i = 0; i < n; ++i) QueueKey(typed[i]);
}

void HandleEvent(const SDL_Event& e) {
    if (e.type != SDL_TEXTINPUT && e.type != SDL_KEYDOWN) SwallowText = false;
    switch (e.type) {
        case SDL_QUIT:
            Closed();
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) Closed();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                Draw(true);
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            Draw(true);
            return;
        case SDL_KEYDOWN:
            OnKeyDown(e.key);
            return;
        case SDL_TEXTINPUT:
            OnText(e.text);
            return;
        default:
            break;
    }
    if (e.type == CommandEvent && e.user.code == kShot) {
        if (PendingShot) SDL_free(PendingShot);
        PendingShot = static_cast<char*>(e.user.data1);
        Draw();
    } else if (e.type == CommandEvent && e.user.code == kSize) {
        SDL_SetWindowSize(Window, static_cast<int>(reinterpret_cast<intptr_t>(e.user.data1)),
                          static_cast<int>(reinterpret_cast<intptr_t>(e.user.data2)));
        Draw(true);
    }
}

void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    FeedMachine();
}

// One sleep of at most until deadline (host milliseconds; INT64_MAX for
// none), shortened for the blink and a present due; events are taken as they
// come.
void WaitOnce(int64_t deadline) {
    const int64_t until = std::min({deadline, NextBlinkAt, NextDrawAt()});
    SDL_Event e;
    if (until == INT64_MAX) {
        if (SDL_WaitEvent(&e)) HandleEvent(e);
    } else {
        const int64_t left = until * 1000000 - Nanoseconds();
        if (left > kPreciseSleepNs) {
            if (SDL_WaitEventTimeout(&e, static_cast<int>((left - kPreciseSleepNs) / 1000000) + 1)) HandleEvent(e);
        } else if (left > 0) {
            SleepUntilNs(until * 1000000);
        }
    }
    Pump();
    const int64_t now = Nanoseconds() / 1000000;
    if (now >= NextBlinkAt || now >= NextDrawAt()) Draw();
}

// --- Sound

void Mix(void*, Uint8* stream, int length) {
    speaker::Render(reinterpret_cast<int16_t*>(stream), length / static_cast<int>(sizeof(int16_t)));
}

void OpenSound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound: the speaker is silent
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = speaker::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioSamples;
    want.callback = Mix;
    Audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!Audio) return;
    // Changes start two buffers and a little ahead of what has been rendered,
    // so that the callback, rendering a buffer ahead, never meets one late.
    speaker::Reset(2 * have.samples + speaker::kRate * Options.soundSlackMs / 1000);
    SDL_PauseAudioDevice(Audio, 0);
}

// --- Test commands

// Reads commands from standard input and turns them into SDL events, as a
// keyboard and a window manager would send them:
//   key [ctrl+][alt+][shift+]NAME   a press and release (SDL key names: Return, Down, G)
//   text STRING                     typed text
//   close                           the window's close button
//   size WIDTH HEIGHT               the window resized, as by its frame
//   shot PATH                       a picture of the window, as PPM
void PushKey(const char* spec) {
    Uint16 mod = KMOD_NONE;
    for (;;) {
        if (std::strncmp(spec, "ctrl+", 5) == 0) {
            mod |= KMOD_LCTRL;
            spec += 5;
        } else if (std::strncmp(spec, "alt+", 4) == 0) {
            mod |= KMOD_LALT;
            spec += 4;
        } else if (std::strncmp(spec, "shift+", 6) == 0) {
            mod |= KMOD_LSHIFT;
            spec += 6;
        } else {
            break;
        }
    }
    const SDL_Scancode scancode = SDL_GetScancodeFromName(spec);
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        std::fprintf(stderr, "tovaskel-apply: test command: no key %s\n", spec);
        return;
    }
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(Window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void PushText(const char* text) {
    // Whole characters, as many as an event holds.
    size_t length = std::strlen(text);
    while (length > 0) {
        size_t n = length < SDL_TEXTINPUTEVENT_TEXT_SIZE - 1 ? length : SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
        while (n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(Window);
        std::memcpy(e.text.text, text, n);
        SDL_PushEvent(&e);
        text += n;
        length -= n;
    }
}

void ReadCommands() {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\n")] = '\0';
        if (std::strncmp(line, "key ", 4) == 0) {
            PushKey(line + 4);
        } else if (std::strncmp(line, "text ", 5) == 0) {
            PushText(line + 5);
        } else if (std::strcmp(line, "close") == 0) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(Window);
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        } else if (std::strncmp(line, "size ", 5) == 0) {
            SDL_Event e{};
            e.type = CommandEvent;
            e.user.code = kSize;
            int width = 0, height = 0;
            if (std::sscanf(line + 5, "%d %d", &width, &height) != 2) continue;
            e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(width));
            e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(height));
            SDL_PushEvent(&e);
        } else if (std::strncmp(line, "shot ", 5) == 0) {
            SDL_Event e{};
            e.type = CommandEvent;
            e.user.code = kShot;
            e.user.data1 = SDL_strdup(line + 5);
            SDL_PushEvent(&e);
        } else {
            std::fprintf(stderr, "tovaskel-apply: unknown test command: %s\n", line);
        }
    }
}

// --- Start

[[noreturn]] void NoWindow(const char* why) {
    std::fprintf(stderr, "tovaskel-apply: cannot open a window (%s)\n", why);
    SDL_Quit();
    std::exit(1);
}

[[noreturn]] void NoWindow() { NoWindow(SDL_GetError()); }

// Only a driver that shows a window on a desktop: SDL would otherwise fall
// back to its offscreen or dummy driver and run unseen, for ever. Those, and
// any other, only where SDL_VIDEODRIVER names them.
void StartVideo() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool named = asked && *asked;
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool haveX11 = x11 && *x11, haveWayland = wayland && *wayland;
    char where[512];
    std::snprintf(where, sizeof where, "no display answers at%s%s%s%s%s", haveX11 ? " DISPLAY=" : "",
                  haveX11 ? x11 : "", haveX11 && haveWayland ? " or" : "", haveWayland ? " WAYLAND_DISPLAY=" : "",
                  haveWayland ? wayland : "");
    if (!named) {
        if (!haveX11 && !haveWayland) NoWindow("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        // X11 first, as SDL itself prefers it.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, haveX11 && haveWayland ? "x11,wayland" : haveX11 ? "x11" : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) NoWindow(named ? SDL_GetError() : where);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (!named && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)))
        NoWindow(where);
}

void SetIcon() {
    static uint8_t rgba[kWindowIconSize * kWindowIconSize * 4];
    vga::DrawIcon(kWindowIconSize, rgba);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba, kWindowIconSize, kWindowIconSize, 32,
                                                           kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(Window, icon);
    SDL_FreeSurface(icon);
}

void OpenWindow() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // a present must not wait for the monitor: pauses are timed
    // A signal ends the program as that signal, as in a terminal; SDL would
    // turn SIGINT and SIGTERM into a close of the window (status 130).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
    // SDL reads the class and the app id from the environment only; one the
    // user set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", kDesktopName, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopName, 0);
    StartVideo();
    SDL_Rect desktop{0, 0, vga::kWidth, vga::kHeight};
    SDL_GetDisplayUsableBounds(0, &desktop);
    const Size size = WindowSize(Options.scale, Options.monitorShape, desktop.w, desktop.h);
    Window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Window) NoWindow();
    SetIcon();
    if (!present::Open(Window, Options.monitorShape)) NoWindow();
    // Only now: a renderer on OpenGL makes the window anew, and the new one
    // would not tell the window manager its smallest size.
    KeepSmallestSize();
    SDL_StartTextInput();
}

}  // namespace

void WindowHostStart(const WindowOptions& options) {
    Options = options;
    clock_gettime(CLOCK_MONOTONIC, &StartTime);
    OpenWindow();
    OpenSound();
    PlatformReset();
    if (Options.testCommands) {
        CommandEvent = SDL_RegisterEvents(1);
        std::thread(ReadCommands).detach();
    }
    Draw();
}

void WindowHostStop() {
    if (Audio) {
        const int64_t patience = Nanoseconds() + 10000000000;
        SDL_LockAudioDevice(Audio);
        while (!speaker::Quiet() && Nanoseconds() < patience) {
            SDL_UnlockAudioDevice(Audio);
            SDL_Delay(5);
            SDL_LockAudioDevice(Audio);
        }
        // Two buffers more, so that the last of the sound has left the callback.
        const int64_t played = speaker::Rendered() + 2 * kAudioSamples;
        while (speaker::Rendered() < played && Nanoseconds() < patience) {
            SDL_UnlockAudioDevice(Audio);
            SDL_Delay(5);
            SDL_LockAudioDevice(Audio);
        }
        SDL_UnlockAudioDevice(Audio);
        SDL_CloseAudioDevice(Audio);
        Audio = 0;
    }
    present::Close();
    if (Window) SDL_DestroyWindow(Window);
    Window = nullptr;
    SDL_Quit();
}

int64_t HostNow() { return Nanoseconds() / 1000000; }

void HostPollInput() {
    DrawIfWanted();
    Pump();
}

void HostWaitUntil(int64_t deadline) {
    DrawIfWanted();
    Pump();
    while (HostNow() < deadline) WaitOnce(deadline);
}

void HostWaitForKey() {
    DrawIfWanted();
    Pump();
    while (!pc::KeyQueued()) WaitOnce(INT64_MAX);
}

void HostPresent() { PresentWanted = true; }

void HostBell(int64_t at) {
    if (!Audio) return;
    SDL_LockAudioDevice(Audio);
    speaker::Bell(at);
    SDL_UnlockAudioDevice(Audio);
}

void HostTone(int hz, int64_t at) {
    if (!Audio) return;
    SDL_LockAudioDevice(Audio);
    speaker::Tone(at, hz);
    SDL_UnlockAudioDevice(Audio);
}

// The record is in the current directory, where the user finds it.
void HostFileWritten(const char*) {}

[[noreturn]] void HostEnd(int code) {
    Pump();
    // What the program told is shown on its last screen as well as written.
    std::snprintf(Told, sizeof Told, "%s%s", ToldAtEnd(1), ToldAtEnd(2));
    Ended = true;
    Draw();
    WriteToldAtEnd();
    // Keys typed before the end are not the key that closes the window.
    KeyCount = 0;
    EndCode = code;
    for (;;) WaitOnce(INT64_MAX);
}

uint32_t HostRandomSeed() { return Options.fixedSeed ? Options.seed : TimeOfDaySeed(); }
