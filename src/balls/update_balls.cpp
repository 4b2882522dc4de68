#include <SDL_mixer.h>

#include <cstdlib>

#include "app/game.h"
#include "app/pixel.h"
#include "app/vec2.h"
#include "balls/ball.h"
#include "balls/ball_constants.h"

namespace {

constexpr float kGravity = 0.3f;

// The catch box spans the cup: 60 wide, 30 high, its bottom edge centred on
// the hand point.
constexpr int kCatchBoxHalfWidth = 30;
constexpr int kCatchBoxWidth = 60;
constexpr int kCatchBoxHeight = 30;

// A tossed ball's lowest point goes to the top of the catch box.
constexpr float kTossLift = 30.0f;
constexpr float kTossSpeedY = -8.0f;

constexpr float kWindowWidth = 800.0f;
constexpr float kWindowBottom = 600.0f;

// Closed ranges on both axes: boxes whose edges only touch still catch,
// which SDL_HasIntersection would not count.
bool catchBoxTouches(const Vec2& hand, const SDL_Rect& ball)
{
    // The hand is truncated first and the offset applied to the integer.
    const int left = truncateToInt(hand.x) - kCatchBoxHalfWidth;
    const int top = truncateToInt(hand.y) - kCatchBoxHeight;
    return left <= ball.x + ball.w && left + kCatchBoxWidth >= ball.x &&
           top <= ball.y + ball.h && top + kCatchBoxHeight >= ball.y;
}

void toss(Ball& ball, const Vec2& catcher, Mix_Chunk* catchSound)
{
    ball.pos.y = (catcher.y - kTossLift) - ball.radius;
    ball.vel.y = kTossSpeedY;
    const auto speedStep = static_cast<float>(std::rand() % kSidewaysSpeedSteps);
    ball.vel.x = speedStep / kSidewaysSpeedDivisor + kSidewaysSpeedBase;
    // Unlike a spawn, a toss flips the whole speed: left and right are even.
    if (std::rand() % 2 != 0) {
        ball.vel.x = -ball.vel.x;
    }
    // Plays nothing when the sound did not load; the toss is the same.
    Mix_PlayChannelTimed(-1, catchSound, 0, -1);
}

// The speed flips whenever the ball is found beyond a wall, whichever way
// it is travelling.
void reboundFromWalls(Ball& ball)
{
    if (ball.radius > ball.pos.x) {
        ball.pos.x = ball.radius;
        ball.vel.x = -ball.vel.x;
    }
    const float rightLimit = kWindowWidth - ball.radius;
    if (ball.pos.x > rightLimit) {
        ball.pos.x = rightLimit;
        ball.vel.x = -ball.vel.x;
    }
}

}  // namespace

void Game::updateBalls()
{
    // One stable pass: survivors are packed toward the front in their order,
    // so a frame in which many balls leave costs no more than any other.
    std::size_t kept = 0;
    for (Ball& ball : balls) {
        ball.vel.y = ball.vel.y + kGravity;

        // Tested against the position before this frame's motion; the left
        // hand wins a ball that both boxes touch.
        const SDL_Rect box = ball.bounds();
        if (catchBoxTouches(leftHand, box)) {
            toss(ball, leftHand, catchSound);
        } else if (catchBoxTouches(rightHand, box)) {
            toss(ball, rightHand, catchSound);
        }

        ball.pos.x = ball.pos.x + ball.vel.x;
        ball.pos.y = ball.pos.y + ball.vel.y;
        reboundFromWalls(ball);

        if (ball.pos.y < kWindowBottom) {
            balls[kept] = ball;
            ++kept;
        }
    }
    balls.resize(kept);
}
