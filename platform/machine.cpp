/*
 * Holds the one emulated PC, which readers see through a const reference and the platform's
 * services change through MachineToChange. Both lead to the same object, so readers see a change
 * at once. Key codes pass through a ring buffer from PushKey to PopKey.
 */
#include "platform/machine.h"

#include "platform/machine_state.h"

namespace pc {

namespace {

constexpr uint8_t kDefaultAttributeMap[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Module state
Machine State;

}  // namespace

const Machine& TheMachine = State;

Machine& MachineToChange() { return State; }

void LoadMachine(const Machine& machine) { State = machine; }

void NoteChange() { ++State.changes; }

// Entry 20 is binary 010100, so bits 4 and 2 are set: red 0x2A, green 0x15, blue 0, a brown.
DacColour DefaultDacEntry(int i) {
    if (i < 0 || i >= 64) return {0, 0, 0};
    auto bit = [i](int b) { return (i >> b) & 1; };
    // Bits 5..0 of the entry number are r g b R G B: the upper-case ones give
    // two thirds of full intensity, the lower-case ones one third.
    return {static_cast<uint8_t>(0x2A * bit(2) + 0x15 * bit(5)),
            static_cast<uint8_t>(0x2A * bit(1) + 0x15 * bit(4)),
            static_cast<uint8_t>(0x2A * bit(0) + 0x15 * bit(3))};
}

void PowerOn() {
    Machine& m = State;
    for (auto& row : m.cells)
        for (Cell& c : row) c = {' ', 0x07};
    m.cursorColumn = 1;
    m.cursorRow = 1;
    m.cursorStart = kCursorStartAtPowerOn;
    m.cursorEnd = kCursorEndAtPowerOn;
    for (int i = 0; i < kDacEntries; ++i) m.dac[i] = DefaultDacEntry(i);
    for (int i = 0; i < 16; ++i) m.attributeMap[i] = kDefaultAttributeMap[i];
    m.blinkEnabled = true;
    m.keyHead = 0;
    m.keyCount = 0;
    m.toneHz = 0;
    // Counted on rather than reset, so that a host comparing with its last count sees the new
    // screen.
    ++m.changes;
}

uint32_t TextColourRgb(int colour) {
    const DacColour& d = TheMachine.dac[TheMachine.attributeMap[colour & 15]];
    auto widen = [](uint8_t v) -> uint32_t {
        // 0x2A widens to 168 | 2 = 0xAA, and 0x3F to 0xFF.
        v &= 0x3F;
        return static_cast<uint32_t>((v << 2) | (v >> 4));
    };
    return (widen(d.red) << 16) | (widen(d.green) << 8) | widen(d.blue);
}

bool PushKey(uint8_t code) {
    Machine& m = State;
    if (m.keyCount >= kKeyQueueCapacity) return false;
    m.keys[(m.keyHead + m.keyCount) % kKeyQueueCapacity] = code;
    ++m.keyCount;
    return true;
}

bool PushExtendedKey(uint8_t scanCode) {
    // Room for both codes is checked first, so neither push can fail and leave a lone 0.
    if (TheMachine.keyCount > kKeyQueueCapacity - 2) return false;
    PushKey(0);
    PushKey(scanCode);
    return true;
}

bool KeyQueued() { return TheMachine.keyCount > 0; }

uint8_t PopKey() {
    Machine& m = State;
    // An empty buffer gives 0, the same value as the extended-key prefix; KeyQueued tells the two
    // apart.
    if (m.keyCount == 0) return 0;
    uint8_t code = m.keys[m.keyHead];
    m.keyHead = (m.keyHead + 1) % kKeyQueueCapacity;
    --m.keyCount;
    return code;
}

}  // namespace pc
