// Spawning, motion, walls, the bottom edge and drawing of the balls.
#include <SDL2_gfxPrimitives.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game.h"
#include "balls/draws.h"
#include "support/same_bits.h"
#include "support/software_canvas.h"

namespace {

Ball ballAt(float x, float y, float velX, float velY) { return Ball{{x, y}, {velX, velY}, 10.0f}; }

TEST(Bounds, IsTheTruncatedSquareAroundTheBall)
{
    // The corner is the centre minus the radius: 10.5 - 10 = 0.5 becomes 0 and 300.75 - 10 =
    // 290.75 becomes 290. Below zero, 5.5 - 10 = -4.5 becomes -4, where rounding down would give
    // -5.
    const SDL_Rect r = ballAt(10.5f, 300.75f, 0, 0).bounds();
    EXPECT_EQ(r.x, 0) << "0.5 truncated";
    EXPECT_EQ(r.y, 290);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 20);
    EXPECT_EQ(ballAt(5.5f, -10.0f, 0, 0).bounds().x, -4) << "toward zero, not down";
}

TEST(Spawning, OneBallInEvery56Frames)
{
    Game game;
    // Stops one tick short of the spawn. The 56th call adds the ball and resets the counter, so
    // the next 55 calls, frames 57 to 111, must add nothing.
    for (int frame = 1; frame <= 55; ++frame) {
        game.spawnTick();
    }
    EXPECT_TRUE(game.balls.empty());
    EXPECT_EQ(game.spawnCounter, 55);

    game.spawnTick();
    ASSERT_EQ(game.balls.size(), 1u);
    EXPECT_EQ(game.spawnCounter, 0);

    for (int frame = 57; frame <= 111; ++frame) {
        game.spawnTick();
    }
    EXPECT_EQ(game.balls.size(), 1u);
    game.spawnTick();
    EXPECT_EQ(game.balls.size(), 2u) << "frame 112";
}

struct SpawnCase {
    const char* name;
    bool oddSignDraw;
    int speedStep;  // rand() % 1000
    float velX;
};
// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SpawnCase& c) { return out << c.name; }

class SpawnSpeed : public testing::TestWithParam<SpawnCase> {};

// The sign acts before 2.0 is added, so an odd draw does not mirror the speed: step 999 gives
// 4.995 + 2.0 = 6.995 when even, but -4.995 + 2.0 = -2.995 when odd.
TEST_P(SpawnSpeed, SignFlipsOnlyTheRandomPartOfTheSidewaysSpeed)
{
    const SpawnCase& c = GetParam();
    int column = -1;
    // The predicate has to draw in the order spawnTick does: sign, step, column. It overwrites
    // column on each try, so the value left is the one from the accepted seed.
    seedWhoseDrawsSatisfy([&] {
        const bool odd = isOdd(std::rand());
        const int step = std::rand() % 1000;
        column = std::rand() % 800;
        return odd == c.oddSignDraw && step == c.speedStep;
    });

    Game game;
    // One tick short of a spawn, so the single call below creates the ball.
    game.spawnCounter = 55;
    game.spawnTick();

    ASSERT_EQ(game.balls.size(), 1u);
    const Ball& ball = game.balls[0];
    EXPECT_SAME_BITS(ball.vel.x, c.velX);
    EXPECT_SAME_BITS(ball.pos.x, static_cast<float>(column)) << "the third draw picks the column";
    EXPECT_SAME_BITS(ball.pos.y, -10.0f);
    EXPECT_SAME_BITS(ball.vel.y, 1.0f);
    EXPECT_SAME_BITS(ball.radius, 10.0f);
}

// Each speed is the float the game computes, (k / 200.0) * sign + 2.0; for
// these k the short literal is that very float.
INSTANTIATE_TEST_SUITE_P(Cases, SpawnSpeed,
                         testing::Values(SpawnCase{"SlowestEven", false, 0, 2.0f},
                                         SpawnCase{"SlowestOdd", true, 0, 2.0f},
                                         SpawnCase{"FastestEven", false, 999, 6.995f},
                                         SpawnCase{"FastestOdd", true, 999, -2.995f},
                                         // -2.0 + 2.0: exactly +0.0, falling straight down.
                                         SpawnCase{"StraightDown", true, 400, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Motion, ANewBallIsMovedOnceBeforeItIsFirstDrawn)
{
    Game game;
    game.balls.push_back(ballAt(400.0f, -10.0f, 2.0f, 1.0f));
    game.updateBalls();

    ASSERT_EQ(game.balls.size(), 1u);
    EXPECT_SAME_BITS(game.balls[0].vel.y, 1.3f) << "1.0 + 0.3";
    EXPECT_SAME_BITS(game.balls[0].pos.y, -8.7f) << "-10.0 + 1.3";
    EXPECT_SAME_BITS(game.balls[0].pos.x, 402.0f);

    SoftwareCanvas drawn;
    SoftwareCanvas expected;
    // The game only borrows the renderer. It is declared before the canvases and so destroyed
    // after them, which is why the pointer is cleared once drawing is done.
    game.renderer = drawn.renderer();
    game.drawBalls();
    game.renderer = nullptr;
    // The centre -8.7 truncates toward zero to -8. With radius 10 the disc reaches row 2, so its
    // lower tip already shows at the top of the canvas.
    filledCircleRGBA(expected.renderer(), 402, -8, 10, 255, 0, 0, 255);
    EXPECT_EQ(drawn.snapshot(), expected.snapshot()) << "drawn with its centre at y -8";
    EXPECT_EQ(drawn.pixel(402, 1), kRed);
}

TEST(Motion, AnUntouchedBallLeavesInIts61stUpdate)
{
    Game game;
    game.balls.push_back(ballAt(400.0f, -10.0f, 0.0f, 1.0f));
    // Update n moves the ball by 1.0 + 0.3n, so 60 of them add 60 + 549 to the starting -10, about
    // 599 and just short of the edge at 600.
    for (int update = 1; update <= 60; ++update) {
        game.updateBalls();
    }
    ASSERT_EQ(game.balls.size(), 1u);
    // Sixty rounded sums of gravity and speed: not quite 599.0.
    EXPECT_SAME_BITS(game.balls[0].pos.y, 599.000183f);
    // The 61st step is about 19.3 pixels, far past the edge.
    game.updateBalls();
    EXPECT_TRUE(game.balls.empty());
}

struct WallCase {
    const char* name;
    float x, velX;          // before the update
    float afterX, afterVelX;
};
std::ostream& operator<<(std::ostream& out, const WallCase& c) { return out << c.name; }

class Walls : public testing::TestWithParam<WallCase> {};

// The wall is tested after the move and only a centre strictly beyond the line is corrected: 788 +
// 2 = 790 keeps its speed, while 788.5 + 2 = 790.5 is set back to 790 and turned.
TEST_P(Walls, HoldTheCentreOneRadiusInsideAndFlipTheSpeed)
{
    const WallCase& c = GetParam();
    Game game;
    game.balls.push_back(ballAt(c.x, 100.0f, c.velX, 0.0f));
    game.updateBalls();
    EXPECT_SAME_BITS(game.balls[0].pos.x, c.afterX);
    EXPECT_SAME_BITS(game.balls[0].vel.x, c.afterVelX);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Walls,
    testing::Values(WallCase{"RightOnTheLine", 788.0f, 2.0f, 790.0f, 2.0f},
                    WallCase{"RightBeyondTheLine", 788.5f, 2.0f, 790.0f, -2.0f},
                    WallCase{"LeftOnTheLine", 12.0f, -2.0f, 10.0f, -2.0f},
                    WallCase{"LeftBeyondTheLine", 11.5f, -2.0f, 10.0f, 2.0f},
                    // Found beyond the line while already heading back in:
                    // the speed flips all the same.
                    WallCase{"BeyondButHeadingIn", -20.0f, 3.0f, 10.0f, -3.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Walls, ABallSpawnedAgainstTheLeftWallIsTurnedTwice)
{
    Game game;
    game.balls.push_back(ballAt(3.0f, -10.0f, 2.0f, 1.0f));
    // The first update reaches 5, is set to 10 and turned to -2. The second reaches 8, is set to
    // 10 again and turned back to 2. Only the third moves freely, to 12.
    const float expected[][2] = {{10.0f, -2.0f}, {10.0f, 2.0f}, {12.0f, 2.0f}};
    for (const auto& [x, velX] : expected) {
        game.updateBalls();
        EXPECT_SAME_BITS(game.balls[0].pos.x, x);
        EXPECT_SAME_BITS(game.balls[0].vel.x, velX);
    }
}

// 0.7f and 0.3f add up to exactly 1.0f, which lets a ball land exactly on
// the bottom edge.
constexpr float kFallsOnePixel = 0.7f;

TEST(Bottom, ABallReachingTheEdgeIsErasedAndNotDrawn)
{
    // The cases below need this sum to be exact; if it were not, the first ball would miss 600.0
    // and the test would no longer probe the edge itself.
    ASSERT_EQ(kFallsOnePixel + 0.3f, 1.0f);
    Game game;
    game.balls.push_back(ballAt(400.0f, 599.0f, 0.0f, kFallsOnePixel));
    game.balls.push_back(ballAt(500.0f, 598.9f, 0.0f, kFallsOnePixel));
    game.updateBalls();

    ASSERT_EQ(game.balls.size(), 1u) << "600.0 is gone, 599.9 stays";
    EXPECT_SAME_BITS(game.balls[0].pos.x, 500.0f);

    SoftwareCanvas canvas;
    game.renderer = canvas.renderer();
    game.drawBalls();
    game.renderer = nullptr;
    // Row 595 lies within 10 pixels of the survivor's centre at 599, so a drawn ball must colour
    // it; the same row at x 400 shows that the erased one left no trace.
    EXPECT_EQ(canvas.pixel(500, 595), kRed);
    EXPECT_EQ(canvas.pixel(400, 595), canvas.background());
}

TEST(Bottom, NeighboursLeavingTogetherKeepTheOthersInOrder)
{
    Game game;
    // The balls at 300 and 320 leave side by side, which catches a loop that skips the element
    // after an erased one. The ball at 500 follows them directly and must still get its update.
    game.balls = {ballAt(100.0f, 50.0f, 0.0f, 0.0f), ballAt(300.0f, 599.0f, 0.0f, kFallsOnePixel),
                  ballAt(320.0f, 599.5f, 0.0f, kFallsOnePixel), ballAt(500.0f, 60.0f, 0.0f, 0.0f),
                  ballAt(700.0f, 599.0f, 0.0f, kFallsOnePixel), ballAt(750.0f, 70.0f, 0.0f, 0.0f)};
    game.updateBalls();

    ASSERT_EQ(game.balls.size(), 3u);
    EXPECT_SAME_BITS(game.balls[0].pos.x, 100.0f);
    EXPECT_SAME_BITS(game.balls[1].pos.x, 500.0f);
    EXPECT_SAME_BITS(game.balls[2].pos.x, 750.0f);
    // Starting from 0, a skipped ball would still have speed 0 and one updated twice would have
    // 0.6.
    EXPECT_SAME_BITS(game.balls[1].vel.y, 0.3f) << "each survivor was updated exactly once";
}

TEST(Drawing, EachBallIsAnOpaqueRedDiscAtItsTruncatedCentre)
{
    Game game;
    // Every coordinate has a fraction, so rounding to nearest would shift the discs: 200.9 must
    // give 200 and 205.7 must give 205.
    game.balls = {ballAt(100.9f, 200.9f, 0, 0), ballAt(110.2f, 205.7f, 0, 0)};
    SoftwareCanvas drawn;
    SoftwareCanvas expected;
    game.renderer = drawn.renderer();
    game.drawBalls();
    game.renderer = nullptr;
    filledCircleRGBA(expected.renderer(), 100, 200, 10, 255, 0, 0, 255);
    filledCircleRGBA(expected.renderer(), 110, 205, 10, 255, 0, 0, 255);

    EXPECT_EQ(drawn.snapshot(), expected.snapshot());
    EXPECT_EQ(drawn.pixel(100, 200), kRed);
    // Row 189 is 11 pixels above the centre, the first one outside the disc.
    EXPECT_EQ(drawn.pixel(100, 189), drawn.background()) << "radius 10";
}

}  // namespace
