// The window program driven through SDL's own events, as a person drives it:
// what it shows equals the simulation driver's picture of the same moment,
// dot for dot; what it saves and how it ends are the terminal program's.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/sim_process.h"
#include "tests/worked_example.h"
#include "vga/font.h"
#include "window/speaker.h"
#include "tests/window/wave.h"
#include "tests/window/window_run.h"

namespace {

// The seed whose opening shows no wipe, so that the title comes soonest.
const std::vector<std::string> kWindowArgs = {"--scale", "1", "--seed", "8"};

// What the simulation driver shows once these keys are taken: its picture
// and the cell of its cursor.
struct Expected {
    RgbPicture picture;
    int cursorColumn = 0, cursorRow = 0;
};

Expected SimulatedEnd(const std::string& keys) {
    const std::string png = MakeTempDir() + "/end.png";
    SimRun run;
    run.args = {"--seed", "8", "--keys", keys, "--png", png};
    const SimResult r = RunSim(run);
    Expected e;
    EXPECT_TRUE(ReadPngFile(png, e.picture)) << r.err;
    e.cursorColumn = r.screen.cursorColumn;
    e.cursorRow = r.screen.cursorRow;
    return e;
}

// The message window on row 24 scrolls with the time that passed, which a
// real run and a simulated one do not share.
bool InMessageWindow(int column, int row) { return row == 24 && column >= 28 && column <= 48; }

// Waits until the window shows the expected picture but for the cursor's
// cell (it blinks) and, where asked, the message window.
::testing::AssertionResult Shows(WindowRun& window, const Expected& e, bool messageAside) {
    std::string where;
    long differing = -1;
    const auto skip = [&](int column, int row) {
        return (column == e.cursorColumn && row == e.cursorRow) || (messageAside && InMessageWindow(column, row));
    };
    if (WaitUntil([&] {
            differing = DifferingDots(window.Shot(), e.picture, skip, &where);
            return differing == 0;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " dots differ on " << WindowRun::VideoDriver() << ":" << where
                                         << "\n" << window.State() << "\n" << window.Stderr();
}

// The 720 x 400 dots of a shot of a window of any size with square dots:
// each dot must fill its square of window pixels alike, at the largest whole
// scale, centred, with black all around.
::testing::AssertionResult WholeDots(const RgbPicture& shot, RgbPicture& dots) {
    if (shot.width < 720 || shot.height < 400) return ::testing::AssertionFailure() << "no picture";
    const int scale = std::min(shot.width / 720, shot.height / 400);
    const int left = (shot.width - 720 * scale) / 2, top = (shot.height - 400 * scale) / 2;
    dots.width = 720;
    dots.height = 400;
    dots.rgb.assign(720 * 400 * 3, 0);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
            const int dx = x - left, dy = y - top;
            if (dx < 0 || dy < 0 || dx >= 720 * scale || dy >= 400 * scale) {
                if (p[0] || p[1] || p[2])
                    return ::testing::AssertionFailure() << "not black around the picture at " << x << "," << y;
                continue;
            }
            uint8_t* d = &dots.rgb[(static_cast<size_t>(dy / scale) * 720 + dx / scale) * 3];
            if (dx % scale == 0 && dy % scale == 0)
                std::memcpy(d, p, 3);
            else if (std::memcmp(d, p, 3) != 0)
                return ::testing::AssertionFailure() << "dot " << dx / scale << "," << dy / scale << " blurred at scale "
                                                     << scale;
        }
    }
    return ::testing::AssertionSuccess();
}

// A new size reaches the picture a few events later (the X server's, SDL's,
// the OpenGL driver's buffers): waits until a shot of the size asked for
// shows the title, the message window aside, in whole dots, centred.
::testing::AssertionResult Settles(WindowRun& window, const Expected& title,
                                   const std::function<bool(const RgbPicture&)>& sized) {
    RgbPicture shot, dots;
    ::testing::AssertionResult whole = ::testing::AssertionFailure() << "no shot of that size";
    long differing = -1;
    if (WaitUntil([&] {
            shot = window.Shot();
            if (!sized(shot)) return false;
            whole = WholeDots(shot, dots);
            differing = whole ? DifferingDots(dots, title.picture, InMessageWindow) : -1;
            return whole && differing == 0;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shot.width << "x" << shot.height << ": " << whole.message() << ", "
                                         << differing << " dots differ\n" << window.Stderr();
}

// The two ways the picture goes to a window: its own surface (what the
// program picks on X11) and a renderer on OpenGL (what it picks where a window
// has no surface of its own, and what SDL_RENDER_DRIVER can ask for).
struct DrawingWay {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
};
const DrawingWay kDrawingWays[] = {{"the window's surface", {}},
                                   {"an OpenGL renderer", {{"SDL_RENDER_DRIVER", "opengl"}}}};

// Whether text (code page 437, one character a cell) stands somewhere in a
// 720 x 400 picture in the VGA's letters: in each of its cells the dots of
// the glyph in one colour, all the others (the ninth column too) in another.
bool ShowsText(const RgbPicture& p, const std::string& text) {
    if (p.width != 720 || p.height != 400 || text.empty()) return false;
    const auto dot = [&](int x, int y) {
        const uint8_t* d = &p.rgb[(static_cast<size_t>(y) * 720 + x) * 3];
        return (d[0] << 16) | (d[1] << 8) | d[2];
    };
    const auto matches = [&](int column, int row) {
        int fg = -1, bg = -1;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto code = static_cast<uint8_t>(text[i]);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const bool on = x < 8 && (vga::kFont[code][y] & (0x80 >> x));
                    int& colour = on ? fg : bg;
                    const int seen = dot((column + static_cast<int>(i)) * 9 + x, row * 16 + y);
                    if (colour < 0) colour = seen;
                    if (colour != seen) return false;
                }
            }
        }
        return fg >= 0 && fg != bg;
    };
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column + static_cast<int>(text.size()) <= 80; ++column)
            if (matches(column, row)) return true;
    return false;
}

// The X window of a run on the desktop, once it is there; empty if none came.
std::string XWindowOf(const WindowRun& run) {
    std::string id;
    const std::string search = "DISPLAY=" + DesktopDisplay() + " xdotool search --all --onlyvisible --pid " +
                               std::to_string(run.Pid()) + " --name tovaskel-apply 2>/dev/null";
    WaitUntil([&] {
        id = Output(search);
        id = id.substr(0, id.find('\n'));
        return !id.empty();
    });
    return id;
}

std::string OnDesktop(const std::string& command) { return Output("DISPLAY=" + DesktopDisplay() + " " + command); }

std::set<std::string> Records(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0) names.insert(name);
        }
        closedir(d);
    }
    return names;
}

TEST(Window, ApplyingShowsWhatTheVgaShowsAndSavesTheRecord) {
    WindowRun window(kWindowArgs);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true)) << "the title menu at rest";

    // The whole form typed ahead at once: the window's queue keeps it all
    // while the form fades in.
    std::string keys = "<enter>";
    window.Command("key Return");
    for (int i = 0; i < 15; ++i) {
        if (i > 0) {
            window.Command("key Return");
            keys += "<enter>";
        }
        if (*kWorkedAnswers[i]) window.Command(std::string("text ") + kWorkedAnswers[i]);
        keys += kWorkedAnswers[i];
    }
    ASSERT_TRUE(Shows(window, SimulatedEnd(keys), true)) << "the form with its answers";

    window.Command("key Return");
    ASSERT_TRUE(Shows(window, SimulatedEnd(keys + "<enter>"), false)) << "the closing screen";
    EXPECT_EQ(ReadWholeFile(window.Dir() + "/josample.app"), kWorkedRecord);

    // The closing screen stays until a key.
    EXPECT_EQ(window.Wait(std::chrono::seconds(1)), -1);
    window.Command("key Space");
    EXPECT_EQ(window.Wait(), 0);
    EXPECT_EQ(window.Stderr().find("tovaskel-apply"), std::string::npos) << window.Stderr();
}

// A record that cannot be created goes back to the system; the reason is
// shown on that last screen in the window, for a desktop user who sees no
// standard error, until the window is closed, and written on standard error;
// the error code is the exit code.
TEST(Window, ARecordThatCannotBeCreatedIsShownInTheWindowAndToldOnStandardError) {
    WindowRun window(kWindowArgs);
    ASSERT_EQ(mkdir((window.Dir() + "/josample.app").c_str(), 0755), 0);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
    window.Command("key Return");
    for (int i = 0; i < 15; ++i) {
        if (i > 0) window.Command("key Return");
        if (*kWorkedAnswers[i]) window.Command(std::string("text ") + kWorkedAnswers[i]);
    }
    window.Command("key Return");
    RgbPicture shot;
    ASSERT_TRUE(WaitUntil([&] {
        shot = window.Shot();
        return ShowsText(shot, "cannot create josample.app: Is a directory") &&
               ShowsText(shot, "Press a key or close the window.");
    })) << "no message in the window\n" << window.Stderr();
    // The box covers the middle of the screen found at start; the rest of it
    // shows as it was.
    const Expected start = SimulatedEnd("<down><enter>");
    EXPECT_EQ(DifferingDots(shot, start.picture,
                            [&](int column, int row) {
                                return (row >= 9 && row <= 17) ||
                                       (column == start.cursorColumn && row == start.cursorRow);
                            }),
              0);
    const std::string err = window.Stderr();
    EXPECT_NE(err.find("tovaskel-apply: cannot create josample.app: Is a directory\n"), std::string::npos) << err;
    // The message stays until a key.
    EXPECT_EQ(window.Wait(std::chrono::seconds(1)), -1);
    EXPECT_TRUE(ShowsText(window.Shot(), "cannot create josample.app: Is a directory"));
    window.Command("key Space");
    EXPECT_EQ(window.Wait(), 5);
    EXPECT_EQ(window.Stderr().find("cannot create"), window.Stderr().rfind("cannot create")) << "told once\n"
                                                                                             << window.Stderr();
}

// A record that cannot be written whole ends the program with the run-time
// error report: shown on the closing screen's place, the last screen, in the
// window, as well as on standard output, the error code the exit code.
TEST(Window, ARunTimeErrorReportIsShownInTheWindow) {
    Launch launch;
    launch.fileSizeLimit = 200;  // less than the worked example's record
    launch.env = {{"SDL_AUDIODRIVER", "dummy"}};
    WindowRun window(kWindowArgs, launch);
    // The title menu at rest, the message aside, before the first key.
    const Expected title = SimulatedEnd("");
    RgbPicture shot;
    ASSERT_TRUE(WaitUntil([&] { return DifferingDots(window.ShotThroughPipe(), title.picture, InMessageWindow) == 0; }))
        << window.State() << "\n" << window.Stderr();
    window.Command("key Return");
    for (int i = 0; i < 15; ++i) {
        if (i > 0) window.Command("key Return");
        if (*kWorkedAnswers[i]) window.Command(std::string("text ") + kWorkedAnswers[i]);
    }
    window.Command("key Return");
    ASSERT_TRUE(WaitUntil([&] { return ShowsText(shot = window.ShotThroughPipe(), "Runtime error 101 at "); }))
        << "no report in the window\n" << window.State() << "\n" << window.Stderr();
    EXPECT_TRUE(ShowsText(shot, "Press a key or close the window."));
    const std::string out = ReadWholeFile(window.Dir() + "/stdout");
    EXPECT_EQ(out.rfind("Runtime error 101 at ", 0), 0u) << out;
    int status = -1;
    for (int tries = 0; tries < 10 && status == -1; ++tries) {
        window.Command("key Space");
        status = window.Wait(std::chrono::seconds(1));
    }
    EXPECT_EQ(status, 101);
    EXPECT_TRUE(Records(window.Dir()).empty()) << "a record cut short";
}

TEST(Window, GoingBackLeavesTheStartScreenUntilAKey) {
    WindowRun window(kWindowArgs);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
    window.Command("key Down");
    window.Command("key Return");
    // The screen found at start: blank in light grey on black, the cursor at (1, 1).
    const Expected start = SimulatedEnd("<down><enter>");
    ASSERT_EQ(start.cursorColumn, 1);
    ASSERT_EQ(start.cursorRow, 1);
    ASSERT_TRUE(Shows(window, start, false));
    EXPECT_EQ(window.Wait(std::chrono::seconds(1)), -1);
    // The blank screen shows from the wipe on; a key while the program still
    // runs (a slow machine) only ends the wipe or the fade sooner, one after
    // it closes the window.
    int status = -1;
    for (int tries = 0; tries < 10 && status == -1; ++tries) {
        window.Command("key Escape");
        status = window.Wait(std::chrono::seconds(1));
    }
    EXPECT_EQ(status, 0);
}

TEST(Window, ResizedAndFullscreenTheDotsStayWholeAndCentred) {
  const Expected title = SimulatedEnd("");
  for (const DrawingWay& way : kDrawingWays) {
    SCOPED_TRACE(way.name);
    if (!way.env.empty() && WindowRun::VideoDriver() == "offscreen") continue;  // no OpenGL there
    Launch launch;
    launch.env = way.env;
    WindowRun window(kWindowArgs, launch);
    ASSERT_TRUE(Shows(window, title, true));
    window.Command("size 1500 900");
    ASSERT_TRUE(Settles(window, title, [](const RgbPicture& p) { return p.width == 1500 && p.height == 900; }));

    // F11 and Alt+Enter are the window's: fullscreen and back.
    window.Command("key F11");
    ASSERT_TRUE(Settles(window, title, [](const RgbPicture& p) { return p.width > 0 && p.width != 1500; }))
        << "F11 made no fullscreen";
    window.Command("key alt+Return");
    // The keys did not reach the program: the title menu is still there.
    ASSERT_TRUE(Settles(window, title, [](const RgbPicture& p) { return p.width == 1500 && p.height == 900; }));
    window.Command("close");
    EXPECT_EQ(window.Wait(), 130) << window.Stderr();
  }
}

// The window manager keeps the smallest size: a resize below it is refused
// and the picture is never cropped.
TEST(WindowOnADesktop, AResizeBelowThePictureIsRefused) {
    if (const std::string missing = DesktopMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const Expected title = SimulatedEnd("");
    for (const DrawingWay& way : kDrawingWays) {
        SCOPED_TRACE(way.name);
        Launch launch;
        launch.desktop = true;
        launch.env = way.env;
        WindowRun window(kWindowArgs, launch);
        ASSERT_TRUE(Shows(window, title, true));
        const std::string id = XWindowOf(window);
        ASSERT_FALSE(id.empty());
        OnDesktop("xdotool windowsize " + id + " 500 300");
        // Asked for more than the smallest in one way and less in the other,
        // the window keeps the smallest where it was asked for less.
        OnDesktop("xdotool windowsize " + id + " 900 300");
        RgbPicture shot;
        ASSERT_TRUE(WaitUntil([&] { return (shot = window.Shot()).width == 900; })) << shot.width << "x" << shot.height;
        EXPECT_EQ(shot.height, 400);
        ASSERT_TRUE(Settles(window, title, [](const RgbPicture& p) { return p.width == 900 && p.height == 400; }));
        const std::string geometry = OnDesktop("xdotool getwindowgeometry " + id);
        EXPECT_NE(geometry.find("Geometry: 900x400"), std::string::npos) << geometry;
        window.Command("close");
        EXPECT_EQ(window.Wait(), 130);
    }
}

// In the 4:3 shape fullscreen on Full HD, the picture's 400 lines are 800
// rows, two a line: each row equals the other of its line, with black above
// and below.
TEST(WindowOnADesktop, TheMonitorShapeFullscreenKeepsWholeLines) {
    if (const std::string missing = DesktopMissing(); !missing.empty()) GTEST_SKIP() << missing;
    for (const DrawingWay& way : kDrawingWays) {
        SCOPED_TRACE(way.name);
        Launch launch;
        launch.desktop = true;
        launch.env = way.env;
        WindowRun window({"--aspect", "4:3", "--scale", "1", "--seed", "8"}, launch);
        ASSERT_TRUE(WaitUntil([&] { return window.Shot().width > 0; })) << window.Stderr();
        window.Command("key F11");
        RgbPicture shot;
        const size_t rowBytes = 1920 * 3;
        const std::vector<uint8_t> black(rowBytes, 0);
        const auto row = [&](int y) { return &shot.rgb[static_cast<size_t>(y) * rowBytes]; };
        // Fullscreen, and the title faded in (its logo's rows lit).
        ASSERT_TRUE(WaitUntil([&] {
            shot = window.Shot();
            if (shot.width != 1920 || shot.height != 1080) return false;
            int lit = 0;
            for (int y = 140; y < 940; ++y) lit += std::memcmp(row(y), black.data(), rowBytes) != 0;
            return lit > 200;
        })) << shot.width << "x" << shot.height;
        int split = 0;
        for (int y = 0; y < 1080; ++y) {
            if (y < 140 || y >= 940)
                EXPECT_EQ(std::memcmp(row(y), black.data(), rowBytes), 0) << "row " << y << " is not black";
            else if ((y - 140) % 2 == 1 && std::memcmp(row(y), row(y - 1), rowBytes) != 0)
                ++split;
        }
        EXPECT_EQ(split, 0) << "lines of dots that are not two whole rows";
        // The 4:3 width, 1067 of 1920, centred.
        for (int y = 140; y < 940; ++y) {
            for (int x : {0, 425, 1493, 1919}) EXPECT_EQ(std::memcmp(row(y) + x * 3, black.data(), 3), 0) << x << "," << y;
        }
        window.Command("close");
        EXPECT_EQ(window.Wait(), 130);
    }
}

// A dock ties the window to its launcher by the window's class, which is the
// desktop entry's StartupWMClass; the window shows the program's icon.
TEST(WindowOnADesktop, TheWindowsClassIsTheDesktopEntrysAndItHasTheIcon) {
    if (const std::string missing = DesktopMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string entry = ReadWholeFile(TOVASKEL_DESKTOP_ENTRY);
    const size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string wmClass = entry.substr(at + 16, entry.find('\n', at + 1) - at - 16);
    EXPECT_NE(entry.find("\nIcon=" + wmClass + "\n"), std::string::npos) << entry;
    Launch launch;
    launch.desktop = true;
    launch.program = TOVASKEL_APP_BINARY;
    WindowRun window({"--window", "--seed", "8"}, launch);
    const std::string id = XWindowOf(window);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(OnDesktop("xprop -id " + id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\"\n");
    // Width and height first, then the pixels.
    const std::string icon = OnDesktop("xprop -id " + id + " 32c _NET_WM_ICON");
    EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = 64, 64, ", 0), 0u) << icon.substr(0, 80);
    window.Command("close");
    EXPECT_EQ(window.Wait(), 130);
}

// With no display to show a window, or one where no X server listens, and
// no terminal: the program says so and ends at once, instead of running
// unseen on a driver that shows nothing.
TEST(Window, WithNoDisplayToShowItEndsAtOnceSayingSo) {
    struct Case {
        const char* name;
        Launch launch;
        std::vector<std::string> args;
    };
    Launch none;
    none.program = TOVASKEL_APP_BINARY;
    none.noTerminal = true;
    none.display = false;
    none.videoDriver = false;
    Launch stale = none;
    stale.displayName = StaleDisplay();
    Launch staleWindow = stale;
    staleWindow.program = TOVASKEL_WINDOW_BINARY;
    for (const Case& c : {Case{"--window with no display", none, {"--window"}},
                          Case{"from a launcher, DISPLAY with no server", stale, {}},
                          Case{"the window program, DISPLAY with no server", staleWindow, {}}}) {
        SCOPED_TRACE(c.name);
        WindowRun window(c.args, c.launch);
        EXPECT_EQ(window.Wait(std::chrono::seconds(2)), 1);
        const std::string err = window.Stderr();
        EXPECT_EQ(err.rfind("tovaskel-apply: cannot open a window (", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(Window, TheMonitorShapeIsFourByThree) {
    WindowRun window({"--aspect", "4:3", "--scale", "2", "--seed", "8"});
    RgbPicture shot;
    ASSERT_TRUE(WaitUntil([&] { return (shot = window.Shot()).width > 0; }));
    EXPECT_EQ(shot.width, 1067);
    EXPECT_EQ(shot.height, 800);
    window.Command("close");
    EXPECT_EQ(window.Wait(), 130);
}

TEST(Window, TovaskelApplyOpensItForWindowAndOnADesktopWithoutATerminal) {
    Launch asked;
    asked.program = TOVASKEL_APP_BINARY;
    Launch desktop = asked;
    desktop.noTerminal = true;
    struct Case {
        const char* name;
        Launch launch;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"--window", asked, {"--window", "--scale", "1", "--seed", "8"}},
                          Case{"from a launcher", desktop, {}}}) {
        WindowRun window(c.args, c.launch);
        EXPECT_TRUE(Shows(window, SimulatedEnd(""), true)) << c.name;
        window.Command("close");
        EXPECT_EQ(window.Wait(), 130) << c.name;
    }
}

TEST(Window, WithoutTerminalOrDisplayTheTerminalProgramSaysWhatItNeeds) {
    Launch launch;
    launch.program = TOVASKEL_APP_BINARY;
    launch.noTerminal = true;
    launch.display = false;
    WindowRun window({}, launch);
    EXPECT_EQ(window.Wait(), 1);
    EXPECT_NE(window.Stderr().find("needs a terminal"), std::string::npos) << window.Stderr();
}

TEST(Window, ClosingMidFormSavesNothingAndEndsAsCtrlC) {
    WindowRun window(kWindowArgs);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
    window.Command("key Return");
    window.Command("text Jo Sample");
    window.Command("key Return");
    window.Command("text josample");
    ASSERT_TRUE(Shows(window, SimulatedEnd("<enter>Jo Sample<enter>josample"), true));
    window.Command("close");
    EXPECT_EQ(window.Wait(), 130);
    EXPECT_TRUE(Records(window.Dir()).empty());
}

TEST(Window, CtrlCEndsAsInATerminal) {
    WindowRun window(kWindowArgs);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
    window.Command("key Return");
    window.Command("text josample");
    window.Command("key ctrl+C");
    EXPECT_EQ(window.Wait(), 130);
    EXPECT_TRUE(Records(window.Dir()).empty());
}

TEST(Window, ASignalEndsTheProgramAsThatSignal) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        WindowRun window(kWindowArgs);
        ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
        window.Command("key Return");
        window.Command("text josample");
        ASSERT_TRUE(Shows(window, SimulatedEnd("<enter>josample"), true));
        kill(window.Pid(), signal);
        EXPECT_EQ(window.Wait(), 128 + signal);
        EXPECT_TRUE(Records(window.Dir()).empty());
    }
}

TEST(Window, CtrlGInAFieldSoundsTheBell) {
    WindowRun window(kWindowArgs);
    ASSERT_TRUE(Shows(window, SimulatedEnd(""), true));
    window.Command("key Return");
    ASSERT_TRUE(Shows(window, SimulatedEnd("<enter>"), true)) << "the form";
    window.Command("key ctrl+G");
    std::vector<MeasuredTone> tones;
    // The sound file grows as the device plays: wait for the bell and the
    // silence after it.
    ASSERT_TRUE(WaitUntil([&] {
        const auto samples = ReadSamples(window.AudioFile());
        tones = MeasureTones(samples, speaker::kRate);
        return !tones.empty() && static_cast<long>(samples.size()) > tones[0].start + tones[0].length + 4800;
    })) << "no bell in " << window.AudioFile();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].hz, speaker::kBellHz, speaker::kBellHz / 100.0);
    EXPECT_NEAR(tones[0].length, speaker::kBellSamples, speaker::kBellSamples / 100.0);
    window.Command("close");
    EXPECT_EQ(window.Wait(), 130);
}

TEST(Window, HelpFitsAnEightyColumnTerminal) {
    WindowRun window({"--help"});
    EXPECT_EQ(window.Wait(), 0);
    std::istringstream lines(ReadWholeFile(window.Dir() + "/stdout"));
    std::string line;
    int count = 0;
    for (; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_GT(count, 5);
}

TEST(Window, ArgumentsItCannotUse) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--scale", "0"},
                                                 std::vector<std::string>{"--aspect", "16:9"},
                                                 std::vector<std::string>{"--seed"},
                                                 std::vector<std::string>{"--frobnicate"}}) {
        WindowRun window(args);
        EXPECT_EQ(window.Wait(), 2) << args[0];
        EXPECT_NE(window.Stderr().find("Usage: tovaskel-apply --window"), std::string::npos) << window.Stderr();
    }
    // Worded as the terminal program words what it does not know.
    WindowRun unknown({"--frobnicate"});
    EXPECT_EQ(unknown.Wait(), 2);
    EXPECT_EQ(unknown.Stderr().rfind("tovaskel-apply: unknown option '--frobnicate'\n", 0), 0u) << unknown.Stderr();
}

TEST(Window, VersionIsTheTerminalProgramsVersion) {
    WindowRun window({"--version"});
    EXPECT_EQ(window.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(window.Dir() + "/stdout"), "tovaskel-apply " TOVASKEL_TEST_VERSION "\n");
}

}  // namespace
