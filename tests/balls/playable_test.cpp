// The whole game, frame after frame, steered by a simple autopilot through
// SDL's own pointer and event queue on the headless drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/game.h"
#include "support/headless.h"
#include "support/scratch_dir.h"

namespace {

// Moves the pointer toward a spot just under the lowest falling ball, at
// most kPointerStep pixels a frame on each axis, as a player's hand would.
class Autopilot {
public:
    void steer(const Game& game)
    {
        const Ball* lowest = nullptr;
        for (const Ball& ball : game.balls) {
            if (ball.vel.y > 0.0f && (lowest == nullptr || ball.pos.y > lowest->pos.y)) {
                lowest = &ball;
            }
        }
        if (lowest == nullptr) {
            return;
        }
        x_ += std::clamp(static_cast<int>(lowest->pos.x) - x_, -kPointerStep, kPointerStep);
        y_ += std::clamp(static_cast<int>(lowest->pos.y) + 25 - y_, -kPointerStep, kPointerStep);
        SDL_WarpMouseInWindow(game.window, x_, y_);
    }

private:
    static constexpr int kPointerStep = 12;
    int x_ = 400;
    int y_ = 400;
};

TEST(Playable, AutopilotCatchesBallAfterBallAndTheNumberOfBallsStaysBounded)
{
    ScratchDir dir;
    dir.copyAllAssets();
    dir.enter();
    useHeadlessDrivers();
    Game game;
    ASSERT_EQ(game.init(), 0);
    std::srand(2024);

    constexpr int kFrames = 12000;
    int catches = 0;
    std::size_t mostBalls = 0;
    Autopilot autopilot;
    game.running = true;
    for (int frame = 1; frame <= kFrames && game.running; ++frame) {
        autopilot.steer(game);
        game.frame();
        catches += static_cast<int>(std::count_if(game.balls.begin(), game.balls.end(),
                                                  [](const Ball& b) { return b.vel.y == -8.0f; }));
        mostBalls = std::max(mostBalls, game.balls.size());
    }
    const int spawned = kFrames / 56;

    EXPECT_TRUE(game.running);
    EXPECT_GT(catches, spawned) << "balls are not kept in the air: " << catches << " catches";
    EXPECT_LE(mostBalls, 30u) << "balls pile up";
    EXPECT_GE(mostBalls, 2u);
    std::printf("%d catches, at most %zu balls at once\n", catches, mostBalls);

    game.release();
    forgetMixerDevice();
}

}  // namespace
