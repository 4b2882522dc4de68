/*
 * Runs SDL drawing in memory and reads the colours back as Rgba values. SoftwareCanvas pairs a
 * surface with a renderer drawing into it, and its pixel() and snapshot() pass that renderer to
 * free functions that take other renderers too. Picture decodes an image file into the pixel
 * format those functions read, so file and drawn pixels compare directly.
 */
#include "support/software_canvas.h"

#include <SDL_image.h>

#include <stdexcept>
#include <string>

std::ostream& operator<<(std::ostream& out, const Rgba& colour)
{
    // Without the casts a Uint8 prints as a character, 65 as "A".
    return out << "rgba(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b)
               << ", " << int(colour.a) << ")";
}

SoftwareCanvas::SoftwareCanvas(Rgba background) : background_(background)
{
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_RGBA8888);
    renderer_ = surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (renderer_ == nullptr) {
        throw std::runtime_error(std::string("software canvas: ") + SDL_GetError());
    }
    clear();
}

SoftwareCanvas::~SoftwareCanvas()
{
    // The renderer draws into the surface, so it goes first.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

void SoftwareCanvas::clear() const
{
    SDL_SetRenderDrawColor(renderer_, background_.r, background_.g, background_.b, background_.a);
    SDL_RenderClear(renderer_);
}

Rgba readPixel(SDL_Renderer* renderer, int x, int y)
{
    // A read that writes nothing yields these zeros, transparent black.
    Uint8 rgba[4] = {0, 0, 0, 0};
    const SDL_Rect one{x, y, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
    return Rgba{rgba[0], rgba[1], rgba[2], rgba[3]};
}

Rgba SoftwareCanvas::pixel(int x, int y) const { return readPixel(renderer_, x, y); }

std::vector<Uint32> readAllPixels(SDL_Renderer* renderer)
{
    // Room for 480,000 pixels, so the renderer's output must not exceed 800 x 600.
    std::vector<Uint32> pixels(800u * 600u);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), 800 * 4);
    return pixels;
}

std::vector<Uint32> SoftwareCanvas::snapshot() const { return readAllPixels(renderer_); }

Picture::Picture(const char* path)
{
    SDL_Surface* loaded = IMG_Load(path);
    if (loaded == nullptr) {
        throw std::runtime_error(std::string("cannot load ") + path);
    }
    surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
}

Picture::~Picture() { SDL_FreeSurface(surface_); }

Rgba Picture::pixel(int x, int y) const
{
    // The pitch counts bytes and may include padding: pixel(2, 3) starts at 3 * pitch + 8. Callers
    // keep x and y inside the picture.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    const Uint8* p = row + x * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}
