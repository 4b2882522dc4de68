// Tells whether two picture files decode to the same pixels, as the game's
// image library decodes them: the check that recompressing an asset changed
// its bytes only, never what the game shows.
//
//   same_pixels FIRST SECOND    exits 0 when they match, 1 when not
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>

namespace {

SDL_Surface* decoded(const char* path)
{
    SDL_Surface* loaded = IMG_Load(path);
    if (loaded == nullptr) {
        std::fprintf(stderr, "same_pixels: cannot read %s: %s\n", path, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    return rgba;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: same_pixels FIRST SECOND\n");
        return 2;
    }
    SDL_Surface* first = decoded(argv[1]);
    SDL_Surface* second = decoded(argv[2]);
    bool same = first != nullptr && second != nullptr && first->w == second->w && first->h == second->h;
    for (int y = 0; same && y < first->h; ++y) {
        same = std::memcmp(static_cast<const Uint8*>(first->pixels) + y * first->pitch,
                           static_cast<const Uint8*>(second->pixels) + y * second->pitch,
                           static_cast<std::size_t>(first->w) * 4) == 0;
    }
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
    if (!same) {
        std::fprintf(stderr, "same_pixels: %s and %s do not decode to the same pixels\n", argv[1], argv[2]);
    }
    return same ? 0 : 1;
}
