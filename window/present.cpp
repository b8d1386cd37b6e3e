#include "window/present.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vga/picture.h"
#include "window/layout.h"

namespace present {
namespace {

constexpr int kLineBytes = vga::kWidth * vga::kDotBytes;

// Where a window pixel takes its colour from: two neighbouring dots (or
// lines) of the picture and the weight of the second, in 256ths.
struct Tap {
    int a, b, weight;
};

// The taps of each of count window pixels across (or down) for a picture
// of dots dots enlarged by whole times and shrunk to count, sampled at
// each pixel's centre as a renderer's linear filter samples the enlargement.
// Where count is dots times whole, every pixel takes exactly one dot.
void MakeTaps(std::vector<Tap>& taps, int count, int dots, int whole) {
    taps.resize(static_cast<size_t>(count));
    const long enlarged = static_cast<long>(dots) * whole;
    for (int i = 0; i < count; ++i) {
        // The centre of pixel i in the enlargement, less half a texel:
        // ((2i + 1) * enlarged - count) / (2 * count).
        const long num = (2L * i + 1) * enlarged - count, den = 2L * count;
        Tap& t = taps[static_cast<size_t>(i)];
        if (num <= 0) {
            t = {0, 0, 0};
            continue;
        }
        const long texel = num / den;
        const long next = texel + 1 < enlarged ? texel + 1 : enlarged - 1;
        t.a = static_cast<int>(texel / whole);
        t.b = static_cast<int>(next / whole);
        t.weight = t.a == t.b ? 0 : static_cast<int>((num % den) * 256 / den);
    }
}

// Module state
SDL_Window* Window;
bool MonitorShape;
Way TheWay;
uint8_t Shown[vga::kPictureBytes];  // the dots last shown
bool ShownValid;
// The surface way
Layout SurfaceLayout;
int SurfaceWidth = -1, SurfaceHeight = -1;
std::vector<Tap> Across, Down;
// The renderer way
SDL_Renderer* Renderer;
SDL_Texture* Picture;   // 720 x 400, one texel a dot
SDL_Texture* Enlarged;  // the picture at whole dots, to be shrunk to 4:3
int EnlargedWidth, EnlargedHeight;

// The runs of lines that differ from those shown, as [from, to) pairs;
// their number. Contiguous changed lines make one run.
int ChangedRuns(const uint8_t* dots, bool whole, int (&runs)[vga::kHeight][2]) {
    if (whole || !ShownValid) {
        runs[0][0] = 0;
        runs[0][1] = vga::kHeight;
        return 1;
    }
    int count = 0;
    for (int y = 0; y < vga::kHeight; ++y) {
        const size_t at = static_cast<size_t>(y) * kLineBytes;
        if (std::memcmp(dots + at, Shown + at, kLineBytes) == 0) continue;
        if (count > 0 && runs[count - 1][1] == y)
            runs[count - 1][1] = y + 1;
        else {
            runs[count][0] = y;
            runs[count][1] = y + 1;
            ++count;
        }
    }
    return count;
}

void Remember(const uint8_t* dots, const int (&runs)[vga::kHeight][2], int count) {
    for (int i = 0; i < count; ++i) {
        const size_t from = static_cast<size_t>(runs[i][0]) * kLineBytes;
        std::memcpy(Shown + from, dots + from, static_cast<size_t>(runs[i][1] - runs[i][0]) * kLineBytes);
    }
    ShownValid = true;
}

// Writes width x height pixels of RGB24 as a binary PPM, whole when it is
// there.
void WritePpm(const char* path, const uint8_t* rgb, int width, int height) {
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    const size_t bytes = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
    if (FILE* out = std::fopen(temporary, "wb")) {
        std::fprintf(out, "P6\n%d %d\n255\n", width, height);
        const bool written = std::fwrite(rgb, 1, bytes, out) == bytes;
        if (std::fclose(out) == 0 && written) std::rename(temporary, path);
    }
}

// --- The window's surface

uint8_t Blend(uint8_t a, uint8_t b, int weight) { return static_cast<uint8_t>((a * (256 - weight) + b * weight) >> 8); }

// Window rows [from, to) of the picture, each pixel from its taps.
void DrawRows(SDL_Surface* s, const uint8_t* dots, int from, int to) {
    const SDL_PixelFormat& f = *s->format;
    const Layout& l = SurfaceLayout;
    for (int y = from; y < to; ++y) {
        const Tap& down = Down[static_cast<size_t>(y)];
        const uint8_t* lineA = dots + static_cast<size_t>(down.a) * kLineBytes;
        const uint8_t* lineB = dots + static_cast<size_t>(down.b) * kLineBytes;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                                static_cast<size_t>(l.y + y) * static_cast<size_t>(s->pitch)) +
                    l.x;
        for (int x = 0; x < l.width; ++x) {
            const Tap& across = Across[static_cast<size_t>(x)];
            const uint8_t* p = lineA + across.a * vga::kDotBytes;
            uint8_t rgb[3] = {p[0], p[1], p[2]};
            if (across.weight || down.weight) {
                const uint8_t* q = lineA + across.b * vga::kDotBytes;
                const uint8_t* r = lineB + across.a * vga::kDotBytes;
                const uint8_t* t = lineB + across.b * vga::kDotBytes;
                for (int c = 0; c < 3; ++c)
                    rgb[c] = Blend(Blend(p[c], q[c], across.weight), Blend(r[c], t[c], across.weight), down.weight);
            }
            out[x] = (static_cast<uint32_t>(rgb[0]) << f.Rshift) | (static_cast<uint32_t>(rgb[1]) << f.Gshift) |
                     (static_cast<uint32_t>(rgb[2]) << f.Bshift) | f.Amask;
        }
    }
}

bool ShowOnSurface(const uint8_t* dots, bool whole, const char* shot) {
    // SDL makes the surface anew whenever the window's size is set or
    // changes, even to the size it had, with nothing on it: a surface not
    // marked as ours yet is drawn whole.
    SDL_Surface* s = SDL_GetWindowSurface(Window);
    if (!s || s->format->BytesPerPixel != 4) return false;
    if (s->userdata != &SurfaceLayout) {
        s->userdata = &SurfaceLayout;
        whole = true;
    }
    if (s->w != SurfaceWidth || s->h != SurfaceHeight) {
        SurfaceWidth = s->w;
        SurfaceHeight = s->h;
        SurfaceLayout = LayoutPicture(s->w, s->h, MonitorShape);
        MakeTaps(Across, SurfaceLayout.width, vga::kWidth, SurfaceLayout.across);
        MakeTaps(Down, SurfaceLayout.height, vga::kHeight, SurfaceLayout.down);
        whole = true;
    }
    int runs[vga::kHeight][2];
    const int count = ChangedRuns(dots, whole, runs);
    if (count == 0 && !shot) return false;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    if (whole) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    // The window rows that take any of the changed lines, a rectangle a run.
    SDL_Rect rects[vga::kHeight];
    int rectCount = 0;
    for (int i = 0; i < count; ++i) {
        int from = -1, to = -1;
        for (int y = 0; y < SurfaceLayout.height; ++y) {
            const Tap& d = Down[static_cast<size_t>(y)];
            if ((d.a >= runs[i][0] && d.a < runs[i][1]) || (d.b >= runs[i][0] && d.b < runs[i][1])) {
                if (from < 0) from = y;
                to = y + 1;
            }
        }
        if (from < 0) continue;
        DrawRows(s, dots, from, to);
        rects[rectCount++] = {SurfaceLayout.x, SurfaceLayout.y + from, SurfaceLayout.width, to - from};
    }
    if (shot) {
        std::vector<uint8_t> rgb(static_cast<size_t>(s->w) * 3 * static_cast<size_t>(s->h));
        if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB24, rgb.data(),
                              s->w * 3) == 0)
            WritePpm(shot, rgb.data(), s->w, s->h);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    Remember(dots, runs, count);
    if (whole) return SDL_UpdateWindowSurface(Window) == 0;
    return rectCount == 0 || SDL_UpdateWindowSurfaceRects(Window, rects, rectCount) == 0;
}

// --- A renderer

// The picture enlarged by whole dots into the texture kept for it.
bool Enlarge(int across, int down) {
    const int w = vga::kWidth * across, h = vga::kHeight * down;
    if (!Enlarged || EnlargedWidth != w || EnlargedHeight != h) {
        if (Enlarged) SDL_DestroyTexture(Enlarged);
        Enlarged = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!Enlarged) return false;
        SDL_SetTextureScaleMode(Enlarged, SDL_ScaleModeLinear);
        EnlargedWidth = w;
        EnlargedHeight = h;
    }
    if (SDL_SetRenderTarget(Renderer, Enlarged) != 0) return false;
    SDL_RenderCopy(Renderer, Picture, nullptr, nullptr);
    SDL_SetRenderTarget(Renderer, nullptr);
    return true;
}

void Compose() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(Renderer, &width, &height);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    const Layout l = LayoutPicture(width, height, MonitorShape);
    const SDL_Rect to{l.x, l.y, l.width, l.height};
    if (l.smooth && SDL_RenderTargetSupported(Renderer) && Enlarge(l.across, l.down))
        SDL_RenderCopy(Renderer, Enlarged, nullptr, &to);
    else
        SDL_RenderCopy(Renderer, Picture, nullptr, &to);
}

bool ShowThroughRenderer(const uint8_t* dots, bool whole, const char* shot) {
    int runs[vga::kHeight][2];
    const int count = ChangedRuns(dots, whole, runs);
    if (count == 0 && !whole && !shot) return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect band{0, runs[i][0], vga::kWidth, runs[i][1] - runs[i][0]};
        SDL_UpdateTexture(Picture, &band, dots + static_cast<size_t>(runs[i][0]) * kLineBytes, kLineBytes);
    }
    Remember(dots, runs, count);
    Compose();
    if (shot) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(Renderer, &width, &height);
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
        if (SDL_RenderReadPixels(Renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0)
            WritePpm(shot, rgb.data(), width, height);
    }
    SDL_RenderPresent(Renderer);
    return true;
}

bool OpenRenderer() {
    // SDL's software renderer draws into the window's surface: the window's
    // own, not one made of an OpenGL texture.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (asked && SDL_strcasecmp(asked, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Renderer = SDL_CreateRenderer(Window, -1, 0);
    if (!Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) return false;
    Picture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, vga::kWidth, vga::kHeight);
    if (!Picture) return false;
    SDL_SetTextureScaleMode(Picture, SDL_ScaleModeNearest);
    return true;
}

}  // namespace

bool Open(SDL_Window* window, bool monitorShape) {
    Window = window;
    MonitorShape = monitorShape;
    ShownValid = false;
    SurfaceWidth = SurfaceHeight = -1;
    const char* renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const char* video = SDL_GetCurrentVideoDriver();
    const bool ownSurface = video && (std::strcmp(video, "x11") == 0 || std::strcmp(video, "offscreen") == 0);
    if ((!renderer || !*renderer) && ownSurface) {
        // The window's own surface, not one that SDL would make of an OpenGL
        // texture (which loads OpenGL, and with it, where the OpenGL is a
        // software one, a thread a core and some 100 MB).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* s = SDL_GetWindowSurface(Window);
        if (s && s->format->BytesPerPixel == 4) {
            TheWay = Way::Surface;
            return true;
        }
        SDL_ClearError();
    }
    TheWay = Way::Renderer;
    return OpenRenderer();
}

void Close() {
    if (Enlarged) SDL_DestroyTexture(Enlarged);
    if (Picture) SDL_DestroyTexture(Picture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    Enlarged = Picture = nullptr;
    Renderer = nullptr;
    Window = nullptr;
    ShownValid = false;
}

Way Chosen() { return TheWay; }

const char* Name() {
    if (TheWay == Way::Surface) return "surface";
    SDL_RendererInfo info;
    return Renderer && SDL_GetRendererInfo(Renderer, &info) == 0 ? info.name : "none";
}

bool Show(const uint8_t* dots, bool whole, const char* shot) {
    if (!Window) return false;
    return TheWay == Way::Surface ? ShowOnSurface(dots, whole, shot) : ShowThroughRenderer(dots, whole, shot);
}

}  // namespace present
