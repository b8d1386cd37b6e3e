// The PC's own numbers, named once for every part of the program: the size of
// the text screen, a cell and a DAC colour, the cursor-off bit, the key codes
// and scan codes the keyboard services give, and the order of the eight
// colours.
#pragma once

#include <cstdint>

namespace pc {

// The text screen: 80 columns of 25 rows.
constexpr int kColumns = 80;
constexpr int kRows = 25;

// One character cell: a code page 437 code and its attribute (bits 0-3 the
// foreground, 4-6 the background, 7 blink or a bright background).
struct Cell {
    uint8_t character;
    uint8_t attribute;
};

// One entry of the VGA's DAC.
struct DacColour {
    uint8_t red;  // 6-bit intensities, 0-63
    uint8_t green;
    uint8_t blue;
};

// Bit 5 of the cursor's start scan line hides the cursor.
constexpr uint8_t kCursorOffBit = 0x20;

// The console's bell: the AT BIOS's beep, 896 Hz (timer divisor 1331) for
// 31/64 s.
constexpr int kBellHz = 896;
constexpr int kBellSixtyFourths = 31;

// Key codes as the keyboard services give them: an ordinary key's code, or
// kExtendedKey and then the key's scan code.
constexpr uint8_t kExtendedKey = 0;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

// Scan codes of the extended keys, unshifted (F1-F10 run on from kScanF1).
constexpr uint8_t kScanShiftTab = 15;
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF10 = 68;
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;

// The extended keys that have names of their own, and the scan codes of
// each one's plain, Shift, Ctrl and Alt forms (0 where the PC has none).
namespace extended {
enum Key : uint8_t {
    kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
    kBackTab,
    kCount,
};
}  // namespace extended
using ExtendedKey = extended::Key;

struct ScanForms {
    uint8_t plain, shift, ctrl, alt;
};

constexpr ScanForms kForms[extended::kCount] = {
    {kScanUp, kScanUp, 141, 152},
    {kScanDown, kScanDown, 145, 160},
    {kScanLeft, kScanLeft, 115, 155},
    {kScanRight, kScanRight, 116, 157},
    {kScanHome, kScanHome, 119, 151},
    {kScanEnd, kScanEnd, 117, 159},
    {kScanPgUp, kScanPgUp, 132, 153},
    {kScanPgDn, kScanPgDn, 118, 161},
    {kScanIns, kScanIns, 146, 162},
    {kScanDel, kScanDel, 147, 163},
    {kScanF1, 84, 94, 104},  {kScanF1 + 1, 85, 95, 105},  {kScanF1 + 2, 86, 96, 106},    // F1-F3
    {kScanF1 + 3, 87, 97, 107}, {kScanF1 + 4, 88, 98, 108}, {kScanF1 + 5, 89, 99, 109},  // F4-F6
    {kScanF1 + 6, 90, 100, 110}, {kScanF1 + 7, 91, 101, 111}, {kScanF1 + 8, 92, 102, 112},  // F7-F9
    {kScanF10, 93, 103, 113}, {kScanF11, 135, 137, 139}, {kScanF12, 136, 138, 140},      // F10-F12
    {kScanShiftTab, kScanShiftTab, 148, 165},  // Shift-Tab (Tab itself is ordinary)
};

// The Alt forms of letters and digits (the row of the key on the keyboard),
// of Backspace, Enter and Tab, and Ctrl-@, which the PC gives as an extended
// key.
constexpr uint8_t kScanAltLetters[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};
constexpr uint8_t kScanAltDigits[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};  // 0-9
constexpr uint8_t kScanAltBackspace = 14;
constexpr uint8_t kScanAltEnter = 28;
constexpr uint8_t kScanAltTab = 165;
constexpr uint8_t kScanCtrlAt = 3;

// The eight colours: ANSI numbers them red first (black, red, green, yellow,
// blue, magenta, cyan, white), the PC blue first (black, blue, green, cyan,
// red, magenta, brown, light grey). Red and blue trade places, so the one
// table turns either order into the other.
constexpr uint8_t kRedBlueSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int PcColourOfAnsi(int ansi) { return kRedBlueSwapped[ansi & 7]; }
constexpr int AnsiColourOfPc(int colour) { return kRedBlueSwapped[colour & 7]; }

}  // namespace pc
