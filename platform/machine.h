// The emulated PC: what a VGA in 80x25 colour text mode, its keyboard buffer and
// its speaker hold. Every console and video service acts on this state, and the
// hosts present it; nothing else is the truth about the screen.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace pc {

constexpr int kDacEntries = 256;
constexpr int kKeyQueueCapacity = 32;  // key codes, an extended key taking two

// Power-on cursor shape of colour text mode: an underline in scan lines 6-7.
constexpr uint8_t kCursorStartAtPowerOn = 0x06;
constexpr uint8_t kCursorEndAtPowerOn = 0x07;

// The VGA's blink, in frames of its 70 Hz: blinking characters show for 16
// frames and hide for 16, a little over 2 Hz; the cursor shows for 8 and
// hides for 8.
constexpr int64_t kBlinkPhaseMs = 229;
constexpr int64_t kCursorBlinkPhaseMs = 114;

struct Machine {
    Cell cells[kRows][kColumns];  // [row - 1][column - 1]
    int cursorColumn;             // 1..80
    int cursorRow;                // 1..25
    uint8_t cursorStart;          // start scan line; bit 5 hides the cursor
    uint8_t cursorEnd;            // end scan line
    DacColour dac[kDacEntries];
    uint8_t attributeMap[16];  // attribute controller: text colour -> DAC entry
    bool blinkEnabled;         // bit 7 of an attribute blinks (true) or brightens the background

    uint8_t keys[kKeyQueueCapacity];  // the keyboard buffer, oldest first from keyHead
    int keyHead;
    int keyCount;

    int toneHz;  // speaker: 0 when silent

    // Counts every change of what a viewer could see (cells, cursor, shape,
    // DAC); a host compares it with the count at its last present.
    uint64_t changes;
};

// The one machine of this program, as it is now, for the hosts to show and
// the tests to read. Only the platform's own services change it
// (platform/machine_state.h, which no other folder includes).
extern const Machine& TheMachine;

// Sets the whole machine at once, every field as given, the change count
// included: a host that finds a screen of its own at start, and the tests
// and tools that set up a machine (with SetUpMachine).
void LoadMachine(const Machine& machine);

// A cell of a machine being set up.
inline Cell& CellIn(Machine& m, int column, int row) { return m.cells[row - 1][column - 1]; }

// Changes a copy of the machine as it is, then loads it.
template <class Change>
void SetUpMachine(Change change) {
    Machine m = TheMachine;
    change(m);
    LoadMachine(m);
}

// Puts the machine into its power-on state: a blank screen in attribute 0x07,
// the cursor at (1, 1) with the power-on shape, the mode-3 DAC, the default
// attribute map, blink enabled, no keys, silence.
void PowerOn();

// The mode-3 default of DAC entry i (entries 64-255 are black).
DacColour DefaultDacEntry(int i);

// The 24-bit colour a text colour (0-15) shows as now, through the attribute
// map and the DAC; 6-bit components widen as (v << 2) | (v >> 4).
uint32_t TextColourRgb(int colour);

inline const Cell& CellAt(int column, int row) { return TheMachine.cells[row - 1][column - 1]; }

// Keyboard buffer. A key of two codes goes in whole or not at all.
bool PushKey(uint8_t code);
bool PushExtendedKey(uint8_t scanCode);
bool KeyQueued();
uint8_t PopKey();

// Counts a change of what a viewer could see: hosts present it.
void NoteChange();

}  // namespace pc
