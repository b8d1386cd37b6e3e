// A terminal that nobody here wrote (libvterm), to tell what a byte stream
// leaves on the screen: each cell's character and its two colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VtScreenCell {
    uint32_t glyph;  // Unicode, ' ' for an empty cell
    uint32_t fg, bg;  // 24-bit; palette colours as libvterm's own palette has them
    bool palette;     // either colour came as a palette index below 16
};

class VtScreen {
public:
    VtScreen(int columns, int rows);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void Feed(const char* bytes, size_t length);
    void Feed(const std::string& s) { Feed(s.data(), s.size()); }
    VtScreenCell Cell(int x, int y) const;  // 0-based
    void Cursor(int& x, int& y) const;      // 0-based

private:
    struct VTerm* vt_;
    struct VTermScreen* screen_;
};
