// Palette capture and fades. Only DAC entries 0-63, the ones the sixteen text
// colours of mode 3 use, are faded; the rest of the DAC is left to whoever
// owns it, so a colour mapped above 63 keeps its colour through every fade.
#include "effects/palette.h"

#include "platform/console.h"

namespace {

constexpr uint8_t kFullLevel = 63;  // the captured colours unchanged
constexpr int kFadeSteps = kFullLevel + 1;

// One captured component at a level. The product is at most 63 x 63, so 16
// bits hold it; the remainder of the division is dropped.
uint8_t Scaled(uint8_t component, uint8_t level) {
    const uint16_t product = static_cast<uint16_t>(component * level);
    return static_cast<uint8_t>(product / kFullLevel);
}

}  // namespace

namespace {

// Module state
struct PaletteState {
    pc::DacColour captured[kFadedEntries];  // taken once at start; every fade scales it
};
PaletteState State;

}  // namespace

void PaletteReset() { State = {}; }

const pc::DacColour& CapturedEntry(int entry) { return State.captured[entry]; }

void CapturePalette() {
    for (int entry = 0; entry < kFadedEntries; ++entry) State.captured[entry] = ReadDacEntry(static_cast<uint8_t>(entry));
}

void SetPaletteLevel(uint8_t level) {
    // A level beyond full would brighten past the captured colours and wrap in
    // the DAC's six bits; full is as bright as a fade goes.
    if (level > kFullLevel) level = kFullLevel;
    for (int entry = 0; entry < kFadedEntries; ++entry) {
        const pc::DacColour& c = State.captured[entry];
        WriteDacEntry(static_cast<uint8_t>(entry), Scaled(c.red, level), Scaled(c.green, level), Scaled(c.blue, level));
    }
}

void FadeOut(uint8_t pauseMs) {
    // The pause follows every step, the black one included.
    for (int step = 0; step < kFadeSteps; ++step) {
        SetPaletteLevel(static_cast<uint8_t>(kFullLevel - step));
        Pause(pauseMs);
    }
}

void FadeIn(uint8_t pauseMs) {
    // Always from black, whatever the DAC holds now.
    for (int step = 0; step < kFadeSteps; ++step) {
        SetPaletteLevel(static_cast<uint8_t>(step));
        Pause(pauseMs);
    }
}
