// A picture of the emulated screen as a VGA in 80x25 colour text mode shows
// it: 720 x 400 dots, cells of 9 x 16 dots drawn from an 8 x 16 font, every
// colour through the attribute map and the DAC, so that a screen caught in
// the middle of a fade is as dim as it was.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "sim/host_sim.h"

#ifndef TOVASKEL_FONT_DIR
#define TOVASKEL_FONT_DIR "/usr/share/consolefonts"
#endif

namespace {

constexpr int kCellWidth = 9;    // the VGA's ninth dot column
constexpr int kGlyphWidth = 8;   // dots the font gives
constexpr int kCellHeight = 16;  // scan lines per row
constexpr int kWidth = pc::kColumns * kCellWidth;    // 720
constexpr int kHeight = pc::kRows * kCellHeight;     // 400

// The VGA's own 8x16 font as Debian's console-setup ships it. No one of these
// files holds every glyph of code page 437, so a glyph is taken from the
// first file that has it, through the file's Unicode table.
constexpr const char* kFontFiles[] = {
    "FullGreek-VGA16.psf.gz",
    "Lat15-VGA16.psf.gz",
    "Uni2-VGA16.psf.gz",
    "FullCyrSlav-VGA16.psf.gz",
};

// Glyphs the fonts above know only under a near twin of the character.
struct GlyphAlias {
    uint32_t wanted;
    uint32_t shown;
};
constexpr GlyphAlias kGlyphAliases[] = {
    {0x25BA, 0x25B6},  // black right-pointing pointer, as the triangle
    {0x25C4, 0x25C0},  // black left-pointing pointer, as the triangle
};

struct PsfFont {
    std::vector<uint8_t> data;
    size_t glyphOffset = 0;
    int glyphBytes = 0;  // bytes per glyph; 16 for an 8 x 16 font
    std::unordered_map<uint32_t, int> glyphOf;  // Unicode character -> glyph index
};

bool ReadGzip(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char buffer[1 << 14];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Version 1 of the PC screen font format: a four-byte header, the glyphs, and
// for each glyph its Unicode characters as 16-bit values ended by 0xFFFF
// (0xFFFE starts sequences, which a single cell cannot use).
bool ParsePsf1(PsfFont& font) {
    const std::vector<uint8_t>& d = font.data;
    const int mode = d[2];
    const int count = (mode & 0x01) ? 512 : 256;
    font.glyphBytes = d[3];
    font.glyphOffset = 4;
    size_t p = font.glyphOffset + static_cast<size_t>(count) * font.glyphBytes;
    if (font.glyphBytes != kCellHeight || p > d.size() || !(mode & 0x06)) return false;
    for (int glyph = 0; glyph < count && p + 1 < d.size(); ++glyph) {
        bool inSequence = false;
        while (p + 1 < d.size()) {
            const uint32_t u = d[p] | (d[p + 1] << 8);
            p += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) inSequence = true;
            else if (!inSequence) font.glyphOf.emplace(u, glyph);
        }
    }
    return true;
}

// Version 2: a 32-byte header, the glyphs, and a UTF-8 table in which 0xFF
// ends a glyph's entry and 0xFE starts its sequences.
bool ParsePsf2(PsfFont& font) {
    const std::vector<uint8_t>& d = font.data;
    if (d.size() < 32) return false;
    const uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), bytes = Le32(d, 20),
                   height = Le32(d, 24), width = Le32(d, 28);
    if (height != kCellHeight || width != kGlyphWidth || bytes != kCellHeight || !(flags & 1)) return false;
    font.glyphBytes = static_cast<int>(bytes);
    font.glyphOffset = headerSize;
    size_t p = headerSize + static_cast<size_t>(count) * bytes;
    if (p > d.size()) return false;
    for (uint32_t glyph = 0; glyph < count && p < d.size(); ++glyph) {
        bool inSequence = false;
        while (p < d.size() && d[p] != 0xFF) {
            if (d[p] == 0xFE) {
                inSequence = true;
                ++p;
                continue;
            }
            // One UTF-8 character.
            uint32_t u = d[p];
            int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
            if (more) u &= 0x3F >> more;
            ++p;
            for (; more > 0 && p < d.size(); --more) u = (u << 6) | (d[p++] & 0x3F);
            if (!inSequence) font.glyphOf.emplace(u, static_cast<int>(glyph));
        }
        ++p;
    }
    return true;
}

bool LoadPsf(const std::string& path, PsfFont& font) {
    if (!ReadGzip(path, font.data) || font.data.size() < 4) return false;
    const std::vector<uint8_t>& d = font.data;
    if (d[0] == 0x36 && d[1] == 0x04) return ParsePsf1(font);
    if (d.size() >= 4 && Le32(d, 0) == 0x864AB572) return ParsePsf2(font);
    return false;
}

// The 16 scan lines of each code's glyph, bit 7 the leftmost dot.
struct Cp437Font {
    uint8_t lines[256][kCellHeight];
};

bool LoadCp437Font(Cp437Font& out, std::string& error) {
    std::vector<PsfFont> fonts;
    for (const char* name : kFontFiles) {
        PsfFont f;
        if (LoadPsf(std::string(TOVASKEL_FONT_DIR) + "/" + name, f)) fonts.push_back(std::move(f));
    }
    if (fonts.empty()) {
        error = std::string("no VGA 8x16 font in " TOVASKEL_FONT_DIR " (console-setup-linux: ") + kFontFiles[0] + ")";
        return false;
    }
    std::memset(&out, 0, sizeof out);
    for (int c = 1; c < 256; ++c) {
        uint32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
        for (const GlyphAlias& a : kGlyphAliases)
            if (a.wanted == u) {
                bool direct = false;
                for (const PsfFont& f : fonts) direct = direct || f.glyphOf.count(u);
                if (!direct) u = a.shown;
            }
        for (const PsfFont& f : fonts) {
            auto it = f.glyphOf.find(u);
            if (it == f.glyphOf.end()) continue;
            std::memcpy(out.lines[c], &f.data[f.glyphOffset + static_cast<size_t>(it->second) * f.glyphBytes],
                        kCellHeight);
            break;
        }
    }
    return true;
}

struct Rgb {
    uint8_t r, g, b;
};

Rgb ColourOf(int textColour) {
    const uint32_t v = pc::TextColourRgb(textColour);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Draws the screen into rows of RGB dots.
void Paint(const Cp437Font& font, std::vector<uint8_t>& image) {
    const pc::Machine& m = pc::TheMachine;
    image.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    auto put = [&](int x, int y, Rgb c) {
        uint8_t* p = &image[(static_cast<size_t>(y) * kWidth + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    };
    for (int row = 1; row <= pc::kRows; ++row)
        for (int column = 1; column <= pc::kColumns; ++column) {
            const pc::Cell& cell = m.cells[row - 1][column - 1];
            // With blink enabled, bit 7 blinks the foreground and only eight
            // backgrounds exist; the picture shows the phase in which the
            // character is visible.
            const int background = m.blinkEnabled ? (cell.attribute >> 4) & 7 : cell.attribute >> 4;
            const Rgb fg = ColourOf(cell.attribute & 15), bg = ColourOf(background);
            // Line-graphics codes stretch into the ninth column; the rest leave it blank.
            const bool lineGraphic = cell.character >= 0xC0 && cell.character <= 0xDF;
            for (int y = 0; y < kCellHeight; ++y) {
                const uint8_t bits = font.lines[cell.character][y];
                for (int x = 0; x < kCellWidth; ++x) {
                    const bool on = x < kGlyphWidth ? (bits & (0x80 >> x)) : (lineGraphic && (bits & 1));
                    put((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y, on ? fg : bg);
                }
            }
        }
    // The hardware cursor in its visible phase, in the foreground colour of
    // the cell under it; a start line after the end line shows none. Shapes
    // given in the scan lines of an eight-line cell (the BIOS's 6-7 of text
    // mode among them) are scaled to sixteen lines, as the VGA BIOS's cursor
    // emulation does: 6-7 becomes 13-14.
    int start = m.cursorStart & 0x1F, end = m.cursorEnd & 0x1F;
    const bool shown = !(m.cursorStart & pc::kCursorOffBit) && start <= end;
    if (start < 8 && end < 8) {
        start = start == 0 ? 0 : start * 2 + 1;
        end = end * 2 < start ? start : end * 2;
    }
    if (shown && start < kCellHeight) {
        const pc::Cell& cell = m.cells[m.cursorRow - 1][m.cursorColumn - 1];
        const Rgb fg = ColourOf(cell.attribute & 15);
        for (int y = start; y <= end && y < kCellHeight; ++y)
            for (int x = 0; x < kCellWidth; ++x)
                put((m.cursorColumn - 1) * kCellWidth + x, (m.cursorRow - 1) * kCellHeight + y, fg);
    }
}

bool WritePngFile(const char* path, const std::vector<uint8_t>& image, std::string& error) {
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        error = std::string("cannot write ") + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(out);
        error = "libpng could not start";
        return false;
    }
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[y] = const_cast<png_bytep>(&image[static_cast<size_t>(y) * kWidth * 3]);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        error = std::string("cannot write ") + path;
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0) {
        error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}

}  // namespace

bool SimWritePng(const char* path, std::string& error) {
    Cp437Font font;
    if (!LoadCp437Font(font, error)) return false;
    std::vector<uint8_t> image;
    Paint(font, image);
    return WritePngFile(path, image, error);
}
