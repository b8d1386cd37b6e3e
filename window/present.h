// The VGA picture into the window, in one of two ways:
//
// - into the window's own surface, each window pixel worked out here from
//   the dots (whole dots; in the 4:3 shape, whole lines shrunk smoothly
//   across), and only the rows of the window that the changed lines cover
//   sent to the display. No OpenGL is loaded. This is the way on X11 and
//   SDL's offscreen driver, which give a window a surface of its own.
// - through an SDL renderer: the picture in a streaming texture, only its
//   changed lines uploaded, scaled by the renderer. The way where a window
//   has no surface of its own (Wayland), or where SDL_RENDER_DRIVER names a
//   renderer.
//
// Either way, a picture that equals the one last shown costs no present.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace present {

enum class Way { Surface, Renderer };

// Opens the chosen way on the window; false with SDL's error set.
bool Open(SDL_Window* window, bool monitorShape);
void Close();

Way Chosen();
// What draws: "surface", or the renderer's name ("opengl", "software" ...).
const char* Name();

// Shows dots (vga::kPictureBytes of R, G, B, A), only the lines that differ
// from those last shown unless whole (the window was resized or exposed).
// With shot, also writes what the window shows as a binary PPM there (the
// file appears under its name only once written). Returns whether the
// window was drawn to.
bool Show(const uint8_t* dots, bool whole, const char* shot = nullptr);

}  // namespace present
