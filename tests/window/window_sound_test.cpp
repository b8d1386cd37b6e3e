// The window host in this process, its sound written by SDL's disk driver:
// the interpreter's BEL plays its two tones for as long as it asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ansi/ansi.h"
#include "app/run.h"
#include "tests/sim_process.h"
#include "window/host_window.h"
#include "window/speaker.h"
#include "tests/window/wave.h"

namespace {

TEST(WindowSound, InterpretersBelPlaysFourHundredThenThreeHundredHertz) {
    const std::string file = MakeTempDir() + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // The picture is not looked at here: no display is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    // The tones are measured from where the program put them; a machine busy
    // with other tests may wake it from a pause late, so the sound runs well
    // ahead of what has been rendered.
    WindowOptions options;
    options.soundSlackMs = 300;
    WindowHostStart(options);
    StartUpModules();
    AnsiPutChar(7);
    WindowHostStop();

    const auto tones = MeasureTones(ReadSamples(file), speaker::kRate);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 400, 4);
    EXPECT_NEAR(tones[0].length, speaker::kRate * 150 / 1000, speaker::kRate * 150 / 1000 / 100.0);
    EXPECT_NEAR(tones[1].hz, 300, 3);
    EXPECT_NEAR(tones[1].length, speaker::kRate * 100 / 1000, speaker::kRate * 100 / 1000 / 100.0);
    EXPECT_EQ(tones[1].start, tones[0].start + tones[0].length) << "the second tone follows the first at once";
}

}  // namespace
