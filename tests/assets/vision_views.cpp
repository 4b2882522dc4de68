// Writes how one screenshot of the game looks with each kind of colour
// vision, at half size, for docs/assets.md:
//
//   vision_views SHOT OUTPUT_PREFIX
//
// makes OUTPUT_PREFIX-normal.png, -protanopia.png, -deuteranopia.png and
// -tritanopia.png.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/colour_vision.h"

namespace {

// Inverse of linearFromSrgb, rounded to the nearest channel value. The mean of a black and a white
// pixel, 0.5, encodes to 188 rather than 128.
int srgbFromLinear(double value)
{
    const double encoded = value <= 0.0031308 ? 12.92 * value : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

// Each output pixel is the mean, in linear light, of a 2 x 2 block of the
// screenshot as the player sees it.
bool writeView(const SDL_Surface* shot, Vision vision, const std::string& path)
{
    // Integer halving drops an odd last column or row, so every 2 x 2 block lies inside the shot:
    // a width of 801 gives 400 pixels, read from columns 0 to 799.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormat(0, shot->w / 2, shot->h / 2, 32, SDL_PIXELFORMAT_RGBA32);
    if (view == nullptr) {
        return false;
    }
    for (int y = 0; y < view->h; ++y) {
        for (int x = 0; x < view->w; ++x) {
            LinearRgb sum{0.0, 0.0, 0.0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // Rows are stepped by pitch, which counts bytes and may include padding. The 4
                    // bytes per pixel hold because main converts the shot to RGBA32.
                    const Uint8* p = static_cast<const Uint8*>(shot->pixels) + (2 * y + dy) * shot->pitch +
                                     4 * (2 * x + dx);
                    // The vision is applied to each pixel before averaging, so clipping acts on
                    // the colours really on screen and not on their mean.
                    const LinearRgb seen = seenWith(vision, linearFromSrgb(p[0], p[1], p[2]));
                    sum = {sum.r + seen.r, sum.g + seen.g, sum.b + seen.b};
                }
            }
            Uint8* out = static_cast<Uint8*>(view->pixels) + y * view->pitch + 4 * x;
            out[0] = static_cast<Uint8>(srgbFromLinear(sum.r / 4.0));
            out[1] = static_cast<Uint8>(srgbFromLinear(sum.g / 4.0));
            out[2] = static_cast<Uint8>(srgbFromLinear(sum.b / 4.0));
            out[3] = 255;
        }
    }
    const bool saved = IMG_SavePNG(view, path.c_str()) == 0;
    SDL_FreeSurface(view);
    return saved;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vision_views SHOT OUTPUT_PREFIX\n");
        return 2;
    }
    SDL_Surface* loaded = IMG_Load(argv[1]);
    if (loaded == nullptr) {
        std::fprintf(stderr, "vision_views: cannot read %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    // The conversion makes a separate surface with bytes in R, G, B, A order, so the loaded one
    // can be freed before the result is even checked.
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (shot == nullptr) {
        std::fprintf(stderr, "vision_views: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    for (Vision vision : kVisions) {
        const std::string path = std::string(argv[2]) + "-" + lowerCase(visionName(vision)) + ".png";
        if (!writeView(shot, vision, path)) {
            std::fprintf(stderr, "vision_views: cannot write %s: %s\n", path.c_str(), IMG_GetError());
            // A view that fails does not stop the remaining ones; the exit code still reports it.
            status = 1;
        }
    }
    SDL_FreeSurface(shot);
    return status;
}
