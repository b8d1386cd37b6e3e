// vgafont: writes vga/font_table.cpp, the 256 glyphs of code page 437 that
// the VGA picture draws with, from Debian's VGA 8 x 16 console fonts.
//
//   vgafont REPO            rewrites REPO/vga/font_table.cpp
//   vgafont REPO --check    exits 1 when the checked-in table differs, 77
//                           when the fonts are not installed
//
// The program builds from the checked-in table, so it needs no font files at
// run time; this tool is run only when the table is to be made again.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/psf.h"

namespace {

constexpr int kSkipped = 77;  // what CTest reads as a skipped test

std::string TableSource(const psf::Cp437Font& font) {
    std::ostringstream s;
    s << "// Made by tools/vgafont from Debian's VGA 8 x 16 console fonts; do not edit.\n"
         "// The fonts' notice is in vga/FONT-NOTICE.\n"
         "#include \"vga/font.h\"\n\n"
         "namespace vga {\n\n"
         "const uint8_t kFont[256][kGlyphLines] = {\n";
    char line[160];
    for (int c = 0; c < 256; ++c) {
        std::snprintf(line, sizeof line, "    /* %02X */ {", c);
        s << line;
        for (int y = 0; y < psf::kGlyphLines; ++y) {
            std::snprintf(line, sizeof line, "0x%02X%s", font.lines[c][y], y + 1 < psf::kGlyphLines ? ", " : "");
            s << line;
        }
        s << "},\n";
    }
    s << "};\n\n}  // namespace vga\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--check")) {
        std::fprintf(stderr, "usage: vgafont REPO [--check]\n");
        return 2;
    }
    psf::Cp437Font font;
    std::string error;
    if (!psf::LoadCp437Font(psf::kFontDir, font, error)) {
        std::fprintf(stderr, "vgafont: %s\n", error.c_str());
        return argc == 3 ? kSkipped : 2;  // nothing to check against
    }
    const std::string path = std::string(argv[1]) + "/vga/font_table.cpp";
    const std::string wanted = TableSource(font);
    if (argc == 3) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream have;
        have << in.rdbuf();
        if (have.str() == wanted) return 0;
        std::fprintf(stderr, "vgafont: %s differs from the fonts; run vgafont %s\n", path.c_str(), argv[1]);
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out << wanted;
    return out.good() ? 0 : 1;
}
