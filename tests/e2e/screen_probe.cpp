// Reads screenshots of the running game for the end-to-end scripts.
//
//   screen_probe scene SHOT BACKGROUND FIGURE
//       Composes the background with the figure sprite at (300, 450) and
//       prints two fractions: of background pixels and of opaque sprite
//       pixels that the screenshot matches (within 3 per channel).
//   screen_probe colour-near SHOT X Y R G B
//       Prints how many pixels within 3 of (X, Y) have the colour R G B.
//   screen_probe red-rows SHOT
//       Prints, for every row that holds pure-red pixels, "Y COUNT".
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Owns one picture converted to four bytes per pixel, so the checks can index R, G, B and A the
// same way whatever format the file had. A file that cannot be read ends the program with status
// 2.
struct Image {
    SDL_Surface* surface = nullptr;
    explicit Image(const char* path)
    {
        SDL_Surface* loaded = IMG_Load(path);
        if (loaded == nullptr) {
            std::fprintf(stderr, "screen_probe: cannot read %s: %s\n", path, IMG_GetError());
            std::exit(2);
        }
        // On a little-endian machine this packed format lies in memory as R, G, B, A, the order in
        // which callers index the bytes.
        surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
    }
    ~Image() { SDL_FreeSurface(surface); }
    // A copy would hold the same surface pointer, and the second destructor would free it again.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return surface->w; }
    int height() const { return surface->h; }
    // Does no bounds check, so callers keep x and y inside the picture. Rows are stepped by pitch,
    // in bytes, because SDL may pad them beyond width * 4.
    const Uint8* at(int x, int y) const
    {
        return static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    }
};

bool close(int a, int b) { return std::abs(a - b) <= 3; }

// Rebuilds the expected 800x600 picture pixel by pixel and compares the screenshot with it. It
// returns 0 however poor the match, leaving the verdict to whoever reads the fractions.
int scene(const Image& shot, const Image& background, const Image& figure)
{
    long backgroundPixels = 0;
    long backgroundMatches = 0;
    long figurePixels = 0;
    long figureMatches = 0;
    for (int y = 0; y < 600 && y < shot.height(); ++y) {
        for (int x = 0; x < 800 && x < shot.width(); ++x) {
            // Nearest-pixel scaling: in a background 1600 wide, screen column 401 reads column
            // 802.
            const Uint8* back = background.at(x * background.width() / 800, y * background.height() / 600);
            int expected[3] = {back[0], back[1], back[2]};
            int alpha = 0;
            const int fx = x - 300;
            const int fy = y - 450;
            if (fx >= 0 && fx < 200 && fy >= 0 && fy < 150) {
                const Uint8* front = figure.at(fx * figure.width() / 200, fy * figure.height() / 150);
                alpha = front[3];
                for (int c = 0; c < 3; ++c) {
                    // Blends sprite over background, with 127 added to round to nearest: 200 over
                    // 100 at alpha 128 gives 38427 / 255 = 150.
                    expected[c] = (front[c] * alpha + expected[c] * (255 - alpha) + 127) / 255;
                }
            }
            const Uint8* seen = shot.at(x, y);
            const bool match = close(seen[0], expected[0]) && close(seen[1], expected[1]) &&
                               close(seen[2], expected[2]);
            // Partly transparent sprite pixels count towards neither fraction, so soft edges
            // cannot lower the result.
            if (alpha == 255) {
                ++figurePixels;
                figureMatches += match ? 1 : 0;
            } else if (alpha == 0) {
                ++backgroundPixels;
                backgroundMatches += match ? 1 : 0;
            }
        }
    }
    std::printf("%.4f %.4f\n", double(backgroundMatches) / double(backgroundPixels),
                double(figureMatches) / double(figurePixels));
    return 0;
}

// Searches a 7x7 square, so the count is at most 49. Positions off the screenshot are skipped:
// around (0, 0) only 16 remain.
int colourNear(const Image& shot, int cx, int cy, int r, int g, int b)
{
    int count = 0;
    for (int y = cy - 3; y <= cy + 3; ++y) {
        for (int x = cx - 3; x <= cx + 3; ++x) {
            if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) {
                continue;
            }
            const Uint8* p = shot.at(x, y);
            count += close(p[0], r) && close(p[1], g) && close(p[2], b) ? 1 : 0;
        }
    }
    std::printf("%d\n", count);
    return 0;
}

int redRows(const Image& shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        int count = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const Uint8* p = shot.at(x, y);
            count += p[0] >= 250 && p[1] <= 5 && p[2] <= 5 ? 1 : 0;
        }
        // Rows without red print nothing, so empty output means no red was found.
        if (count > 0) {
            std::printf("%d %d\n", y, count);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "scene" && argc == 5) {
        // The temporary images live until the call returns, so their surfaces stay valid
        // throughout the check.
        return scene(Image(argv[2]), Image(argv[3]), Image(argv[4]));
    }
    if (command == "colour-near" && argc == 8) {
        return colourNear(Image(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                          std::atoi(argv[6]), std::atoi(argv[7]));
    }
    if (command == "red-rows" && argc == 3) {
        return redRows(Image(argv[2]));
    }
    std::fprintf(stderr, "usage: screen_probe scene|colour-near|red-rows ...\n");
    return 2;
}
