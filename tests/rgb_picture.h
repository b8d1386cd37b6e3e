// A picture read back from a file, as rows of R, G, B from the top left: the
// simulation driver's --png, or a window's picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    // Dot (x, y) of the VGA cell at (column, row): column and row from 1, x
    // and y from 0 within the cell's 9 x 16 dots.
    uint32_t Dot(int column, int row, int x, int y) const { return At((column - 1) * 9 + x, (row - 1) * 16 + y); }
};

bool ReadPngFile(const std::string& path, RgbPicture& out);
