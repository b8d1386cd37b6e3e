/*
 * Cuts a message into lines of code page 437 and paints them in a framed box straight into the
 * picture's dots. Draw has Lines fill a local array, sizes the box by the widest line and hands
 * PutCell one character code for each cell of the box. Nothing is kept between calls, and the dots
 * outside the box stay as they were.
 */
#include "window/notice.h"

#include <cstddef>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc.h"
#include "vga/font.h"
#include "vga/picture.h"

namespace notice {
namespace {

// Bright white on red, as a DOS box for an error; fixed colours, not the
// DAC's, so that a screen left faded still shows it.
constexpr uint32_t kText = 0xFFFFFF;
// Red is the high byte and blue the low one, as PutCell takes them apart: 0xAA0000 is stored as
// 170, 0, 0.
constexpr uint32_t kBox = 0xAA0000;
constexpr char kHowToClose[] = "Press a key or close the window.";

// Does not check column and row: the caller must keep them on the screen.
void PutCell(uint8_t* dots, int column, int row, uint8_t code) {
    const bool lineGraphic = code >= 0xC0 && code <= 0xDF;
    for (int y = 0; y < vga::kCellHeight; ++y) {
        const uint8_t bits = vga::kFont[code][y];
        for (int x = 0; x < vga::kCellWidth; ++x) {
            // A font row holds eight dots. Beyond them, codes 0xC0 to 0xDF repeat their last dot,
            // so that the frame's 0xCD joins its neighbour to the right; other codes get the box
            // colour there.
            const bool on = x < 8 ? (bits & (0x80 >> x)) : (lineGraphic && (bits & 1));
            const uint32_t rgb = on ? kText : kBox;
            uint8_t* p = dots + ((static_cast<size_t>(row) * vga::kCellHeight + y) * vga::kWidth +
                                 static_cast<size_t>(column) * vga::kCellWidth + x) *
                                    vga::kDotBytes;
            p[0] = static_cast<uint8_t>(rgb >> 16);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb);
            p[3] = 255;
        }
    }
}

}  // namespace

int Lines(const char* told, uint8_t (&lines)[kMaxLines][kMaxColumns + 1]) {
    int count = 0, length = 0;
    bool open = false;  // a line has been started
    const auto* p = reinterpret_cast<const uint8_t*>(told);
    size_t left = std::strlen(told);
    // Writes at lines[count], so count must still be below kMaxLines when this is called.
    const auto end = [&] {
        lines[count][length] = 0;
        ++count;
        length = 0;
        open = false;
    };
    while (left > 0 && count < kMaxLines) {
        // Only LF ends a line, even an empty one, which keeps blank lines inside the text; CR is
        // dropped.
        if (*p == '\r' || *p == '\n') {
            if (*p == '\n') end();
            ++p;
            --left;
            continue;
        }
        uint32_t u = '?';
        int n = DecodeUtf8(p, left, u);
        // Stepping over one byte keeps the loop moving when nothing could be decoded.
        if (n == 0) {
            n = 1;
            u = '?';
        }
        p += n;
        left -= static_cast<size_t>(n);
        const int code = UnicodeToCp437(u);
        // A full line is closed only when another character comes: 72 characters and an LF make
        // one line, 73 make lines of 72 and 1.
        if (length == kMaxColumns) {
            end();
            if (count == kMaxLines) break;
        }
        lines[count][length++] = static_cast<uint8_t>(code < 0 ? '?' : code);
        open = true;
    }
    // Closes a last line that had no LF; after "a\n" open is false, so no empty line is added.
    if (open && count < kMaxLines) end();
    while (count > 0 && lines[count - 1][0] == 0) --count;
    return count;
}

void Draw(const char* told, uint8_t* dots) {
    uint8_t lines[kMaxLines][kMaxColumns + 1];
    const int count = Lines(told, lines);
    // Also reached when told holds nothing but line ends.
    if (count == 0) return;
    // Starts from the closing hint's 32 characters, so a short message cannot make the box too
    // narrow for it.
    int widest = static_cast<int>(sizeof kHowToClose) - 1;
    for (int i = 0; i < count; ++i) {
        const int w = static_cast<int>(std::strlen(reinterpret_cast<const char*>(lines[i])));
        if (w > widest) widest = w;
    }
    // The box: a double frame, a blank column inside it either side, the
    // told lines, a blank line and how to close; centred on the screen.
    const int width = widest + 4, height = count + 4;
    // The largest box is 72 + 4 columns by 16 + 4 rows, and the screen must hold that, or left or
    // top would go negative.
    const int left = (pc::kColumns - width) / 2, top = (pc::kRows - height) / 2;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // With two told lines the height is 6: text in rows 1 and 2, row 3 blank, the hint in
            // row 4. Cells that no case below claims stay blanks in the box colour.
            uint8_t code = ' ';
            const bool edgeRow = r == 0 || r == height - 1, edgeColumn = c == 0 || c == width - 1;
            if (edgeRow && edgeColumn)
                code = r == 0 ? (c == 0 ? 0xC9 : 0xBB) : (c == 0 ? 0xC8 : 0xBC);
            else if (edgeRow)
                code = 0xCD;
            else if (edgeColumn)
                code = 0xBA;
            else if (r - 1 < count && c >= 2 && c - 2 < static_cast<int>(std::strlen(reinterpret_cast<const char*>(lines[r - 1]))))
                code = lines[r - 1][c - 2];
            else if (r == height - 2 && c >= 2 && c - 2 < static_cast<int>(sizeof kHowToClose) - 1)
                code = static_cast<uint8_t>(kHowToClose[c - 2]);
            PutCell(dots, left + c, top + r, code);
        }
    }
}

}  // namespace notice
