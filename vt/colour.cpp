/*
 * Converts between 24-bit colours and palette indexes from fixed tables, keeping no state between
 * calls. NearestXterm256 finds one candidate in the cube and one on the grey ramp, turns both back
 * into colours through Xterm256Rgb and keeps the closer. NearestAnsi16 searches its table
 * directly, with the same weighted Distance.
 */
#include "vt/colour.h"

#include <cstdlib>

const uint32_t kModeThreeColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The sum of squares is left without a root, since callers only compare results.
uint32_t Distance(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    // Weights for how strongly the eye tells the three apart.
    return static_cast<uint32_t>(2 * dr * dr + 4 * dg * dg + 3 * db * db);
}

}  // namespace

int NearestXterm256(uint32_t rgb) {
    // The nearest point of the cube, channel by channel, against the nearest
    // grey of the ramp.
    int cube = 16;
    const int shifts[3] = {16, 8, 0};
    const int weights[3] = {36, 6, 1};
    for (int k = 0; k < 3; ++k) {
        const int v = static_cast<int>((rgb >> shifts[k]) & 0xFF);
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
        cube += weights[k] * best;
    }
    const int mean = static_cast<int>((((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3);
    // Ramp levels are 8 + 10 * grey, so subtracting 3 rounds to the nearest: mean 128 gives 12,
    // mean 255 gives 25, cut to 23.
    int grey = (mean - 3) / 10;
    if (grey < 0) grey = 0;
    if (grey > 23) grey = 23;
    const int greyIndex = 232 + grey;
    return Distance(rgb, Xterm256Rgb(greyIndex)) < Distance(rgb, Xterm256Rgb(cube)) ? greyIndex : cube;
}

uint32_t Xterm256Rgb(int index) {
    if (index >= 232) {
        const uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return (v << 16) | (v << 8) | v;
    }
    // Base-6 digits, red first: index 110 gives 94, digits 2, 3, 4, so 0x87AFD7. An index below 16
    // would read outside the table.
    const int i = index - 16;
    return (static_cast<uint32_t>(kCubeLevels[i / 36]) << 16) | (static_cast<uint32_t>(kCubeLevels[(i / 6) % 6]) << 8) |
           kCubeLevels[i % 6];
}

int NearestAnsi16(uint32_t rgb, bool bright) {
    int best = 0;
    // On a tie the lower index stays.
    for (int i = 1; i < (bright ? 16 : 8); ++i)
        if (Distance(rgb, kModeThreeColours[i]) < Distance(rgb, kModeThreeColours[best])) best = i;
    return best;
}
