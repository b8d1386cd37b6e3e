// vgaicon: writes the program's icon (vga/icon.h) into the hicolor theme's
// folders under a folder, as the install puts them under share/icons:
//
//   vgaicon DIR    DIR/hicolor/NxN/apps/tovaskel-apply.png for N = 16, 22,
//                  24, 32, 48, 64, 128 and 256, and
//                  DIR/hicolor/scalable/apps/tovaskel-apply.svg
//
// The build runs it; nothing of it is checked in.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vga/icon.h"

namespace {

constexpr char kName[] = "tovaskel-apply";
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WritePng(const std::string& path, int size) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    vga::DrawIcon(size, rgba.data());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * size * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

// The design as squares of 1 x 1 on a black square, a rectangle for each
// run of like dots along a line.
bool WriteSvg(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << vga::kIconDesign << "\" height=\""
        << vga::kIconDesign << "\" viewBox=\"0 0 " << vga::kIconDesign << ' ' << vga::kIconDesign
        << "\" shape-rendering=\"crispEdges\">\n"
        << "<rect width=\"" << vga::kIconDesign << "\" height=\"" << vga::kIconDesign << "\" fill=\"#000000\"/>\n";
    char colour[12];
    for (int y = 0; y < vga::kIconDesign; ++y) {
        for (int x = 0; x < vga::kIconDesign;) {
            const uint32_t rgb = vga::IconDot(x, y);
            int run = 1;
            while (x + run < vga::kIconDesign && vga::IconDot(x + run, y) == rgb) ++run;
            if (rgb != 0) {
                std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << run << "\" height=\"1\" fill=\""
                    << colour << "\"/>\n";
            }
            x += run;
        }
    }
    out << "</svg>\n";
    // What is still buffered is written at the close, and may fail there.
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vgaicon DIR\n");
        return 2;
    }
    const std::string theme = std::string(argv[1]) + "/hicolor/";
    for (const int size : kSizes) {
        const std::string folder = theme + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        if (!MakeFolders(folder) || !WritePng(folder + "/" + kName + ".png", size)) {
            std::fprintf(stderr, "vgaicon: cannot write %s/%s.png\n", folder.c_str(), kName);
            return 1;
        }
    }
    const std::string scalable = theme + "scalable/apps";
    if (!MakeFolders(scalable) || !WriteSvg(scalable + "/" + kName + ".svg")) {
        std::fprintf(stderr, "vgaicon: cannot write %s/%s.svg\n", scalable.c_str(), kName);
        return 1;
    }
    return 0;
}
