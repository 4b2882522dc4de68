// The whole game, frame after frame, steered by the autopilot: through SDL's
// own pointer and event queue on the headless drivers, and, for a long
// soak, straight through the update steps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/game.h"
#include "balls/autopilot.h"
#include "support/resident_memory.h"
#include "support/started_game.h"

namespace {

TEST(Playable, AutopilotCatchesBallAfterBallAndTheNumberOfBallsStaysBounded)
{
    StartedGame started;
    ASSERT_TRUE(started.started());
    Game& game = started.game;
    // The fixed seed gives the same rand() sequence on each run with the same C library, so a
    // failure can be repeated.
    std::srand(2024);

    constexpr int kFrames = 12000;
    int catches = 0;
    std::size_t mostBalls = 0;
    Autopilot autopilot;
    for (int frame = 1; frame <= kFrames && game.running; ++frame) {
        const Autopilot::Pointer pointer = autopilot.next(game);
        // The warp queues a motion event that the frame called next pumps, so the hands follow
        // this pointer in the same frame.
        SDL_WarpMouseInWindow(game.window, pointer.x, pointer.y);
        game.frame();
        catches += ballsJustTossed(game);
        mostBalls = std::max(mostBalls, game.balls.size());
    }
    // 12000 / 56 truncates to 214. More catches than that means some balls were caught more than
    // once.
    const int spawned = kFrames / 56;
    std::printf("%d catches of %d balls, at most %zu balls at once\n", catches, spawned, mostBalls);

    EXPECT_TRUE(game.running);
    EXPECT_GT(catches, spawned) << "balls are not kept in the air";
    EXPECT_LE(mostBalls, 30u) << "balls pile up";
    EXPECT_GE(mostBalls, 2u);
}

TEST(Playable, TwoHundredThousandFramesKeepBallsBoundedAndMemoryFlat)
{
    // This game is never started: the loop writes the pointer fields itself and calls the update
    // steps without window or drawing.
    Game game;
    std::srand(7);
    Autopilot autopilot;
    constexpr int kFrames = 200000;
    constexpr int kWarmUpFrames = 20000;
    std::size_t mostBalls = 0;
    std::size_t capacityAfterWarmUp = 0;
    long residentAfterWarmUp = 0;
    long catches = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        const Autopilot::Pointer pointer = autopilot.next(game);
        game.mouseX = pointer.x;
        game.mouseY = pointer.y;
        // Hands move before balls, so a catch is judged against this frame's hand positions.
        game.spawnTick();
        game.updateHands();
        game.updateBalls();
        catches += ballsJustTossed(game);
        mostBalls = std::max(mostBalls, game.balls.size());
        // Frame 20000 sets the baseline. A vector does not give capacity back when elements are
        // erased, so a different capacity at the end means it grew.
        if (frame == kWarmUpFrames) {
            capacityAfterWarmUp = game.balls.capacity();
            residentAfterWarmUp = residentKb();
        }
    }
    std::printf("%ld catches, at most %zu balls, ball storage %zu, resident %ld -> %ld KB\n", catches,
                mostBalls, game.balls.capacity(), residentAfterWarmUp, residentKb());

    EXPECT_LE(mostBalls, 30u);
    EXPECT_GT(catches, kFrames / 56);
    EXPECT_EQ(game.balls.capacity(), capacityAfterWarmUp) << "ball storage kept growing";
    EXPECT_LT(residentKb() - residentAfterWarmUp, 1024) << "memory grew after warm-up";
}

}  // namespace
