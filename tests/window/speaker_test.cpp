// The speaker's samples: tones as long as the program's clock asked, to the
// sample, however the device's buffers fall.
#include "window/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/window/wave.h"

namespace {

constexpr int kLead = 1000;
constexpr int kPerMs = speaker::kRate / 1000;

// Renders in buffers of this many samples, up to total.
std::vector<int16_t> RenderAll(long total, int buffer = 480) {
    std::vector<int16_t> out(static_cast<size_t>(total));
    for (long at = 0; at < total; at += buffer)
        speaker::Render(out.data() + at, static_cast<int>(std::min<long>(buffer, total - at)));
    return out;
}

TEST(Speaker, TwoTonesLastWhatTheClockAskedToTheSample) {
    // The interpreter's bell: 400 Hz for 150 ms, then 300 Hz for 100 ms.
    for (int buffer : {1, 480, 512, 4096}) {
        speaker::Reset(kLead);
        speaker::Tone(1000, 400);
        speaker::Tone(1150, 300);
        speaker::Tone(1250, 0);
        const auto tones = MeasureTones(RenderAll(30000, buffer), speaker::kRate);
        ASSERT_EQ(tones.size(), 2u) << "buffer " << buffer;
        EXPECT_EQ(tones[0].start, kLead);
        EXPECT_EQ(tones[0].length, 150 * kPerMs);
        EXPECT_DOUBLE_EQ(tones[0].hz, 400);
        EXPECT_EQ(tones[1].start, kLead + 150 * kPerMs);
        EXPECT_EQ(tones[1].length, 100 * kPerMs);
        EXPECT_DOUBLE_EQ(tones[1].hz, 300);
        EXPECT_TRUE(speaker::Quiet());
    }
}

TEST(Speaker, AChangeThatComesLateTakesTheFirstSampleNotRendered) {
    speaker::Reset(kLead);
    speaker::Tone(0, 400);
    std::vector<int16_t> out(20000);
    speaker::Render(out.data(), 10000);  // well past where a stop at 100 ms would fall
    speaker::Tone(100, 0);
    speaker::Render(out.data() + 10000, 10000);
    const auto tones = MeasureTones(out, speaker::kRate);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].start, kLead);
    EXPECT_EQ(tones[0].start + tones[0].length, 10000);
}

TEST(Speaker, TheBellSoundsOverATone) {
    speaker::Reset(kLead);
    speaker::Tone(0, 400);
    speaker::Bell(100);
    speaker::Tone(1000, 0);
    const auto tones = MeasureTones(RenderAll(60000), speaker::kRate);
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].length, 100 * kPerMs);
    EXPECT_NEAR(tones[1].hz, speaker::kBellHz, 1);
    EXPECT_EQ(tones[1].start, kLead + 100 * kPerMs);
    EXPECT_EQ(tones[1].length, speaker::kBellSamples);
    // ... and the tone set comes back after it, until it is stopped.
    EXPECT_DOUBLE_EQ(tones[2].hz, 400);
    EXPECT_EQ(tones[2].start + tones[2].length, kLead + 1000 * kPerMs);
}

TEST(Speaker, AToneFromSilenceStartsALeadAheadOfWhatWasRendered) {
    // However far the clock has gone since the last sound, the next starts
    // at once, not where the old tie of clock and samples would put it.
    speaker::Reset(kLead);
    speaker::Bell(0);
    std::vector<int16_t> out(100000);
    speaker::Render(out.data(), 40000);
    speaker::Tone(60000, 400);  // a minute later on the program's clock
    speaker::Tone(60010, 0);
    speaker::Render(out.data() + 40000, 60000);
    const auto tones = MeasureTones(out, speaker::kRate);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[1].start, 40000 + kLead);
    EXPECT_EQ(tones[1].length, 10 * kPerMs);
}

TEST(Speaker, InaudibleAndStoppedTonesAreSilence) {
    speaker::Reset(kLead);
    speaker::Tone(0, speaker::kRate / 2);
    speaker::Tone(10, 0);
    speaker::Tone(20, 0);
    for (int16_t v : RenderAll(5000)) ASSERT_EQ(v, 0);
}

}  // namespace
