#include "vga/picture.h"

#include <cstddef>

#include "vga/font.h"

namespace vga {
namespace {

constexpr int kGlyphWidth = 8;  // dots the font gives; the ninth is the VGA's

void PutDot(uint8_t* dots, int x, int y, uint32_t rgb) {
    uint8_t* p = dots + (static_cast<size_t>(y) * kWidth + x) * kDotBytes;
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
    p[3] = 255;
}

void DrawCell(const pc::Machine& m, int column, int row, Phase phase, uint8_t* dots) {
    const pc::Cell& cell = m.cells[row - 1][column - 1];
    // With blink enabled, bit 7 blinks the foreground and only eight
    // backgrounds exist; in the hidden phase the cell shows its background.
    const int background = m.blinkEnabled ? (cell.attribute >> 4) & 7 : cell.attribute >> 4;
    const bool hidden = m.blinkEnabled && (cell.attribute & 0x80) && !phase.blinkVisible;
    const uint32_t fg = pc::TextColourRgb(cell.attribute & 15), bg = pc::TextColourRgb(background);
    // Line-graphics codes stretch into the ninth column; the rest leave it blank.
    const bool lineGraphic = cell.character >= 0xC0 && cell.character <= 0xDF;
    const int left = (column - 1) * kCellWidth, top = (row - 1) * kCellHeight;
    for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = hidden ? 0 : kFont[cell.character][y];
        for (int x = 0; x < kCellWidth; ++x) {
            const bool on = x < kGlyphWidth ? (bits & (0x80 >> x)) : (lineGraphic && (bits & 1));
            PutDot(dots, left + x, top + y, on ? fg : bg);
        }
    }
}

// The hardware cursor, in the foreground colour of the cell under it; a start
// line after the end line shows none. Shapes given in the scan lines of an
// eight-line cell (the BIOS's 6-7 of text mode among them) are scaled to
// sixteen lines, as the VGA BIOS's cursor emulation does: 6-7 becomes 13-14.
void DrawCursor(const pc::Machine& m, uint8_t* dots) {
    int start = m.cursorStart & 0x1F, end = m.cursorEnd & 0x1F;
    const bool shown = !(m.cursorStart & pc::kCursorOffBit) && start <= end;
    if (start < 8 && end < 8) {
        start = start == 0 ? 0 : start * 2 + 1;
        end = end * 2 < start ? start : end * 2;
    }
    if (!shown || start >= kCellHeight) return;
    const pc::Cell& cell = m.cells[m.cursorRow - 1][m.cursorColumn - 1];
    const uint32_t fg = pc::TextColourRgb(cell.attribute & 15);
    for (int y = start; y <= end && y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x)
            PutDot(dots, (m.cursorColumn - 1) * kCellWidth + x, (m.cursorRow - 1) * kCellHeight + y, fg);
}

}  // namespace

Phase PhaseAt(int64_t ms) {
    if (ms < 0) return {};
    return {(ms / pc::kBlinkPhaseMs) % 2 == 0, (ms / pc::kCursorBlinkPhaseMs) % 2 == 0};
}

int64_t NextPhaseTurn(const pc::Machine& m, int64_t ms) {
    auto nextTurn = [ms](int64_t phaseMs) { return (ms / phaseMs + 1) * phaseMs; };
    int64_t turn = INT64_MAX;
    if (!(m.cursorStart & pc::kCursorOffBit) && (m.cursorStart & 0x1F) <= (m.cursorEnd & 0x1F))
        turn = nextTurn(pc::kCursorBlinkPhaseMs);
    if (!m.blinkEnabled || nextTurn(pc::kBlinkPhaseMs) >= turn) return turn;
    for (const auto& row : m.cells)
        for (const pc::Cell& cell : row)
            if (cell.attribute & 0x80) return nextTurn(pc::kBlinkPhaseMs);
    return turn;
}

void DrawPicture(const pc::Machine& machine, Phase phase, uint8_t* dots) {
    for (int row = 1; row <= pc::kRows; ++row)
        for (int column = 1; column <= pc::kColumns; ++column) DrawCell(machine, column, row, phase, dots);
    if (phase.cursorVisible) DrawCursor(machine, dots);
}

}  // namespace vga
