#pragma once

#include <SDL.h>

#include <ostream>
#include <vector>

struct Rgba {
    Uint8 r, g, b, a;
    bool operator==(const Rgba& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const Rgba& other) const { return !(*this == other); }
};
std::ostream& operator<<(std::ostream& out, const Rgba& colour);

inline constexpr Rgba kBrown{99, 80, 50, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kRed{255, 0, 0, 255};

// A software renderer drawing into an in-memory 800 x 600 surface, so the
// real drawing code can be run and its pixels read back.
class SoftwareCanvas {
public:
    explicit SoftwareCanvas(Rgba background = Rgba{40, 120, 200, 255});
    ~SoftwareCanvas();
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    Rgba background() const { return background_; }
    void clear() const;

    Rgba pixel(int x, int y) const;
    std::vector<Uint32> snapshot() const;

private:
    Rgba background_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Reads one pixel of whatever the renderer currently shows.
Rgba readPixel(SDL_Renderer* renderer, int x, int y);
// Reads all 800 x 600 pixels of whatever the renderer currently shows.
std::vector<Uint32> readAllPixels(SDL_Renderer* renderer);
// Reads a pixel of a picture file decoded the way the game decodes it.
class Picture {
public:
    explicit Picture(const char* path);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Rgba pixel(int x, int y) const;
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }

private:
    SDL_Surface* surface_;
};
