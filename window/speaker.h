// The PC speaker as the window plays it: a square wave at the frequency the
// program set, rendered sample by sample in the audio callback. Changes are
// stamped with the program's clock and take effect at the sample that clock
// maps to, so a tone lasts what the program asked to the sample, however the
// device's buffers fall.
//
// The clock is tied to the samples when the speaker starts from silence: that
// moment plays a fixed lead after the last sample rendered, which leaves the
// callback room to render ahead without meeting a change late. Each later
// change keeps that tie. A change that comes too late all the same (a device
// that runs fast) takes effect at the first sample not yet rendered.
//
// Plain state, no locking: the host holds the audio device's lock around the
// calls from the program's side.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace speaker {

constexpr int kRate = 48000;            // samples a second
constexpr int16_t kAmplitude = 2400;    // of 32767: present, not startling
// The console's bell is the PC's (pc::kBellHz for pc::kBellSixtyFourths / 64 s).
constexpr int kBellHz = pc::kBellHz;
constexpr int kBellSamples = kRate * pc::kBellSixtyFourths / 64;  // 23250
constexpr int kQueueCapacity = 64;      // changes not yet played

// Silence, nothing queued, nothing rendered; changes that start from silence
// play lead samples after the last rendered one.
void Reset(int leadSamples);

// The speaker at hz hertz from the program's millisecond ms (0 for silence).
void Tone(int64_t ms, int hz);
// The bell from the program's millisecond ms; the tone set comes back after it.
void Bell(int64_t ms);

// The next count samples, mono, signed 16 bits.
void Render(int16_t* out, int count);

// Samples rendered so far.
int64_t Rendered();
// Whether everything asked for has been played and the speaker is silent.
bool Quiet();

}  // namespace speaker
