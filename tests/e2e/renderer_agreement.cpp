// The figure and ball tests read pixels from SDL's software renderer; a
// player gets the renderer the game's start-up picks (OpenGL under X).
// This draws the same arms, cups and balls on both, pose after pose, and
// counts the poses whose pixels differ anywhere. SDL hints that change how
// lines are rasterised (SDL_RENDER_LINE_METHOD, for one) show up here.
// Run it in a folder that holds the assets, with a display.
// With --digests it also prints a digest of each pose as each renderer drew
// it, so that runs in different places (a browser's WebGL and SDL's software
// renderer on the desktop, say) can be compared pose by pose.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/game.h"
#include "balls/ball_constants.h"
#include "support/software_canvas.h"

namespace {

constexpr Rgba kClear{40, 120, 200, 255};

std::vector<Uint32> drawnPixels(Game& game, SDL_Renderer* renderer, const Vec2& left, const Vec2& right)
{
    game.renderer = renderer;
    game.leftHand = left;
    game.rightHand = right;
    SDL_SetRenderDrawColor(renderer, kClear.r, kClear.g, kClear.b, kClear.a);
    SDL_RenderClear(renderer);
    game.drawHand(game.leftHand);
    game.drawArm(game.leftHand, leftShoulder);
    game.drawHand(game.rightHand);
    game.drawArm(game.rightHand, rightShoulder);
    game.drawBalls();
    return readAllPixels(renderer);
}

// 64-bit FNV-1a over the pixel words: enough to tell poses apart.
std::uint64_t digest(const std::vector<Uint32>& pixels)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const Uint32 pixel : pixels) {
        hash = (hash ^ pixel) * 1099511628211ull;
    }
    return hash;
}

long differingPixels(const std::vector<Uint32>& a, const std::vector<Uint32>& b)
{
    long count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool printDigests = argc > 1 && std::strcmp(argv[1], "--digests") == 0;
    Game game;
    if (game.init() != 0) {
        game.release();
        return 2;
    }
    SDL_Renderer* const picked = game.renderer;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(picked, &info);

    int poses = 0;
    int differing = 0;
    long differingPixelsInAll = 0;
    long mostDifferingPixels = 0;
    {
        const SoftwareCanvas canvas(kClear);
        // Hands everywhere in and around the window, with fractions that
        // truncation must drop; a few balls near them, partly off-screen too.
        for (int y = -40; y <= 640; y += 31) {
            for (int x = -40; x <= 840; x += 41) {
                const Vec2 left{static_cast<float>(x) + 0.3f, static_cast<float>(y) + 0.7f};
                const Vec2 right{static_cast<float>(840 - x) + 0.5f, static_cast<float>(y) - 0.5f};
                game.balls.clear();
                for (int i = 0; i < 3; ++i) {
                    Ball ball{};
                    ball.pos = Vec2{static_cast<float>(x + 40 * i) + 0.9f, static_cast<float>(y - 30 * i) + 0.4f};
                    ball.radius = kBallRadius;
                    game.balls.push_back(ball);
                }
                const std::vector<Uint32> onPicked = drawnPixels(game, picked, left, right);
                const std::vector<Uint32> onSoftware = drawnPixels(game, canvas.renderer(), left, right);
                if (printDigests) {
                    std::printf("pose %d picked %016llx software %016llx\n", poses,
                                static_cast<unsigned long long>(digest(onPicked)),
                                static_cast<unsigned long long>(digest(onSoftware)));
                }
                ++poses;
                const long pixelsOff = differingPixels(onPicked, onSoftware);
                differingPixelsInAll += pixelsOff;
                mostDifferingPixels = pixelsOff > mostDifferingPixels ? pixelsOff : mostDifferingPixels;
                if (pixelsOff > 0) {
                    if (differing == 0) {
                        std::printf("first differing pose: left hand (%g, %g), right hand (%g, %g)\n",
                                    static_cast<double>(left.x), static_cast<double>(left.y),
                                    static_cast<double>(right.x), static_cast<double>(right.y));
                    }
                    ++differing;
                }
            }
        }
    }
    game.renderer = picked;
    game.release();

    std::printf("renderer: %s; poses: %d; poses whose pixels differ from the software renderer: %d"
                "; differing pixels: %ld in all, at most %ld in one pose\n",
                info.name, poses, differing, differingPixelsInAll, mostDifferingPixels);
    return poses > 0 && differing == 0 ? 0 : 1;
}
