#include "window/speaker.h"

namespace speaker {
namespace {

struct Change {
    int64_t sample;  // where it takes effect
    int hz;          // the tone from here on; kBell for a bell
};

constexpr int kBell = -1;

// Module state
int Lead;
int64_t Position;      // samples rendered
Change Queue[kQueueCapacity];
int QueueHead, QueueCount;
int64_t LastQueued;    // the sample of the newest change queued
int64_t AnchorMs;      // the program's millisecond that plays at AnchorSample
int64_t AnchorSample;
int ToneHz;            // as the program last set it, among the changes played
int64_t BellEnd;       // the bell sounds before this sample
int Phase;             // through the wave's period, in 1/kRate of a cycle

bool Silent() { return ToneHz == 0 && Position >= BellEnd && QueueCount == 0; }

void Schedule(int64_t ms, int hz) {
    if (Silent()) {
        AnchorMs = ms;
        AnchorSample = Position + Lead;
        LastQueued = AnchorSample;
    }
    int64_t sample = AnchorSample + (ms - AnchorMs) * kRate / 1000;
    if (sample < Position) sample = Position;
    if (sample < LastQueued) sample = LastQueued;
    if (QueueCount == kQueueCapacity) return;  // a program that does this cannot be heard anyway
    Queue[(QueueHead + QueueCount++) % kQueueCapacity] = {sample, hz};
    LastQueued = sample;
}

void Apply(const Change& c) {
    if (c.hz == kBell)
        BellEnd = c.sample + kBellSamples;
    else
        ToneHz = c.hz;
}

}  // namespace

void Reset(int leadSamples) {
    Lead = leadSamples;
    Position = 0;
    QueueHead = QueueCount = 0;
    LastQueued = AnchorMs = AnchorSample = 0;
    ToneHz = 0;
    BellEnd = 0;
    Phase = 0;
}

void Tone(int64_t ms, int hz) { Schedule(ms, hz < 0 ? 0 : hz); }

void Bell(int64_t ms) { Schedule(ms, kBell); }

void Render(int16_t* out, int count) {
    for (int i = 0; i < count; ++i, ++Position) {
        while (QueueCount > 0 && Queue[QueueHead].sample <= Position) {
            Apply(Queue[QueueHead]);
            QueueHead = (QueueHead + 1) % kQueueCapacity;
            --QueueCount;
        }
        const int hz = Position < BellEnd ? kBellHz : ToneHz;
        // Above half the sample rate a square wave cannot be drawn; nobody
        // would hear it either.
        if (hz == 0 || hz >= kRate / 2) {
            out[i] = 0;
            Phase = 0;  // a tone from silence starts on its rising edge
            continue;
        }
        out[i] = Phase < kRate / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        Phase += hz;
        if (Phase >= kRate) Phase -= kRate;
    }
}

int64_t Rendered() { return Position; }

bool Quiet() { return Silent(); }

}  // namespace speaker
