#include "tools/psf.h"

#include <zlib.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"

namespace psf {
namespace {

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
    if (font.glyphBytes != kGlyphLines || p > d.size() || !(mode & 0x06)) return false;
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
    if (height != kGlyphLines || width != 8 || bytes != kGlyphLines || !(flags & 1)) return false;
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
            // One UTF-8 character; a byte that begins none is passed over.
            uint32_t u;
            const int length = DecodeUtf8(d.data() + p, d.size() - p, u);
            if (length == 0) {
                ++p;
                continue;
            }
            p += static_cast<size_t>(length);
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

}  // namespace

bool LoadCp437Font(const std::string& dir, Cp437Font& out, std::string& error) {
    std::vector<PsfFont> fonts;
    for (const char* name : kFontFiles) {
        PsfFont f;
        if (LoadPsf(dir + "/" + name, f)) fonts.push_back(std::move(f));
    }
    if (fonts.empty()) {
        error = "no VGA 8x16 font in " + dir + " (console-setup-linux: " + kFontFiles[0] + ")";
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
                        kGlyphLines);
            break;
        }
    }
    return true;
}


}  // namespace psf
