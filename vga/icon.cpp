#include "vga/icon.h"

#include <cstddef>

#include "vga/font.h"

namespace vga {
namespace {

constexpr uint8_t kLetter = 't';
constexpr uint32_t kLetterColour = 0x5555FF;  // light blue, the logo's
constexpr uint32_t kCursorColour = 0xAAAAAA;  // light grey, the form's text
// The VGA's underline cursor in a 16-line cell: scan lines 13 and 14.
constexpr int kCursorFirst = 13, kCursorLast = 14;

}  // namespace

uint32_t IconDot(int x, int y) {
    if (x < 0 || y < 0 || x >= kIconDesign || y >= kIconDesign) return 0;
    if (x < 8) return (kFont[kLetter][y] & (0x80 >> x)) ? kLetterColour : 0;
    return y >= kCursorFirst && y <= kCursorLast ? kCursorColour : 0;
}

void DrawIcon(int size, uint8_t* rgba) {
    int scale = size / kIconDesign;
    if (scale < 1) scale = 1;
    const int offset = (size - kIconDesign * scale) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Dots outside the design (a size below 16 crops it) are black.
            const int dx = x - offset, dy = y - offset;
            const uint32_t rgb = dx < 0 || dy < 0 ? 0 : IconDot(dx / scale, dy / scale);
            uint8_t* p = rgba + (static_cast<size_t>(y) * size + x) * 4;
            p[0] = static_cast<uint8_t>(rgb >> 16);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb);
            p[3] = 255;
        }
    }
}

}  // namespace vga
