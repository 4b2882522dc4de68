#include <cstdlib>

#include "app/game.h"
#include "app/vec2.h"
#include "balls/ball.h"
#include "balls/ball_constants.h"

namespace {

// One ball in every 56 frames: the counter runs 0..55 and the frame that
// finds it at 55 spawns.
constexpr int kSpawnCounterLimit = 55;
constexpr int kWindowWidth = 800;
// Just above the top edge: the new ball's lowest point touches it.
constexpr float kSpawnY = -10.0f;
constexpr float kSpawnFallSpeed = 1.0f;

}  // namespace

void Game::spawnTick()
{
    if (spawnCounter < kSpawnCounterLimit) {
        ++spawnCounter;
        return;
    }
    spawnCounter = 0;

    // The draws must come in this order: sign, speed, column.
    const float sign = std::rand() % 2 == 0 ? 1.0f : -1.0f;
    const auto speedStep = static_cast<float>(std::rand() % kSidewaysSpeedSteps);
    // The sign flips only the random part, so most new balls drift right.
    const float sidewaysSpeed = (speedStep / kSidewaysSpeedDivisor * sign) + kSidewaysSpeedBase;
    const auto column = static_cast<float>(std::rand() % kWindowWidth);

    balls.push_back(Ball{Vec2{column, kSpawnY}, Vec2{sidewaysSpeed, kSpawnFallSpeed}, kBallRadius});
}
