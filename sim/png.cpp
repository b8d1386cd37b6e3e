// --png: the VGA picture of the screen, blink and cursor in their visible
// phase, written as a PNG of 720 x 400 dots.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "sim/host_sim.h"
#include "sim/png.h"
#include "vga/picture.h"

namespace {

bool WritePngFile(const char* path, const std::vector<uint8_t>& image, std::string& error) {
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        error = std::string("cannot write ") + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only asked for when the first one exists; one test below then covers both
    // failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(out);
        error = "libpng could not start";
        return false;
    }
    // Built before setjmp, since a jump back from libpng must not skip the construction or
    // destruction of a C++ object.
    std::vector<png_bytep> rows(vga::kHeight);
    for (int y = 0; y < vga::kHeight; ++y)
        rows[y] = const_cast<png_bytep>(&image[static_cast<size_t>(y) * vga::kWidth * vga::kDotBytes]);
    // libpng reports its errors by jumping back to here, so this branch cleans up for every libpng
    // call below it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        error = std::string("cannot write ") + path;
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, vga::kWidth, vga::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Set after the header is written and before the rows, so the file stays plain RGB while the
    // fourth byte of each dot in memory is skipped.
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the picture's alpha byte is not written
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fclose(out) != 0) {
        error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}

}  // namespace

// Draws the machine as it stands at the call into memory, then encodes that.
bool SimWritePng(const char* path, std::string& error) {
    std::vector<uint8_t> image(vga::kPictureBytes);
    vga::DrawPicture(pc::TheMachine, vga::Phase{}, image.data());
    return WritePngFile(path, image, error);
}
