// The frame loop on the headless drivers, with the real assets.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/game.h"
#include "support/first_frame_hand.h"
#include "support/same_bits.h"
#include "support/scratch_dir.h"
#include "support/software_canvas.h"
#include "support/started_game.h"

namespace {

// One part of the picture drawn alone, by the game's own drawing code, on an
// empty canvas of its own: what the frame must show wherever that part is
// meant to be on top.
class DrawnAlone {
public:
    explicit DrawnAlone(const std::function<void(Game&)>& draw)
    {
        const SoftwareCanvas canvas;
        blank_ = canvas.snapshot()[0];
        Game painter;
        painter.renderer = canvas.renderer();
        draw(painter);
        painter.renderer = nullptr;
        pixels_ = canvas.snapshot();
    }
    bool covers(std::size_t pixel) const { return pixels_[pixel] != blank_; }
    Uint32 at(std::size_t pixel) const { return pixels_[pixel]; }

private:
    std::vector<Uint32> pixels_;
    Uint32 blank_ = 0;
};

// How a part meant to lie on top of another fares in the frame shown.
struct Layering {
    std::size_t crossing = 0;  // its pixels over the other part, in another colour
    std::size_t hidden = 0;    // its pixels where the frame shows something else
};

Layering layering(const DrawnAlone& top, const DrawnAlone& beneath, const std::vector<Uint32>& shown)
{
    Layering result;
    for (std::size_t pixel = 0; pixel < shown.size(); ++pixel) {
        if (top.covers(pixel)) {
            result.crossing += beneath.covers(pixel) && beneath.at(pixel) != top.at(pixel) ? 1 : 0;
            result.hidden += shown[pixel] != top.at(pixel) ? 1 : 0;
        }
    }
    return result;
}

DrawnAlone handAndArm(const Vec2& hand, const Vec2& shoulder)
{
    return DrawnAlone([&](Game& painter) {
        painter.drawHand(hand);
        painter.drawArm(hand, shoulder);
    });
}

class FrameLoop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started.started());
        // Whatever SDL queued while the window came up is not part of a case.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void push(Uint32 type)
    {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    }
    static int queued(Uint32 type)
    {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
    }
    // Moves SDL's own pointer without leaving a motion event in the queue.
    void placePointerSilently(int x, int y) const
    {
        SDL_WarpMouseInWindow(game.window, x, y);
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }

    StartedGame started;
    Game& game = started.game;
};

TEST_F(FrameLoop, QuitAlreadyQueuedRunsExactlyOneWholeFrame)
{
    push(SDL_QUIT);
    const Uint32 start = SDL_GetTicks();
    game.run();
    const Uint32 elapsed = SDL_GetTicks() - start;

    EXPECT_FALSE(game.running);
    EXPECT_EQ(game.spawnCounter, 1) << "the spawn tick ran a different number of times";
    EXPECT_SAME_BITS(game.leftHand, kLeftHandFromOrigin);
    EXPECT_GE(elapsed, 15u) << "the frame's 15 ms wait did not follow the present";

    // The presented frame: background away from the figure, sprite within it.
    const Picture background(assetPath("jungle.png").c_str());
    const Picture figure(assetPath("soda_plimbor.png").c_str());
    EXPECT_EQ(readPixel(game.renderer, 700, 300), background.pixel(700, 300));
    EXPECT_EQ(readPixel(game.renderer, 401, 572), figure.pixel(101, 122)) << "the belly";
    EXPECT_EQ(readPixel(game.renderer, 300 + 5, 450 + 5), background.pixel(305, 455))
        << "the sprite's transparent surround shows the background";
}

TEST_F(FrameLoop, MotionAheadOfQuitReadsSdlsPointerAndEventsBehindQuitStayQueued)
{
    SDL_WarpMouseInWindow(game.window, 123, 321);
    push(SDL_QUIT);
    SDL_WarpMouseInWindow(game.window, 700, 100);
    ASSERT_EQ(queued(SDL_MOUSEMOTION), 2);

    game.run();

    // The query happens while the pump takes the first motion event, and it
    // reports where SDL's pointer is then, not what the event carried.
    EXPECT_EQ(game.mouseX, 700);
    EXPECT_EQ(game.mouseY, 100);
    EXPECT_EQ(queued(SDL_MOUSEMOTION), 1) << "the motion event behind the quit was taken";
    EXPECT_EQ(game.spawnCounter, 1);
}

TEST_F(FrameLoop, MotionOnlyBehindQuitCausesNoQuery)
{
    push(SDL_QUIT);
    SDL_WarpMouseInWindow(game.window, 650, 200);

    game.run();

    EXPECT_EQ(game.mouseX, 0);
    EXPECT_EQ(game.mouseY, 0);
    EXPECT_SAME_BITS(game.leftHand, kLeftHandFromOrigin) << "the last frame steers by the old values";
}

TEST_F(FrameLoop, KeysButtonsWheelAndWindowEventsChangeNothing)
{
    placePointerSilently(500, 300);
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&escape);
    escape.type = SDL_KEYUP;
    SDL_PushEvent(&escape);
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_MOUSEBUTTONUP);
    push(SDL_MOUSEWHEEL);
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focusLost);

    game.running = true;
    game.frame();

    EXPECT_TRUE(game.running) << "only a quit event ends the loop";
    EXPECT_EQ(queued(SDL_KEYDOWN), 0) << "the pump leaves events in the queue";
    EXPECT_EQ(game.mouseX, 0) << "a non-motion event refreshed the pointer";
    EXPECT_EQ(game.mouseY, 0);
    EXPECT_EQ(game.spawnCounter, 1);
}

TEST_F(FrameLoop, EveryMotionEventInOnePumpRefreshesThePointer)
{
    SDL_WarpMouseInWindow(game.window, 100, 100);
    SDL_WarpMouseInWindow(game.window, 620, 410);
    game.running = true;
    game.frame();

    EXPECT_EQ(game.mouseX, 620);
    EXPECT_EQ(game.mouseY, 410);
    // The right hand steered this same frame; the left one began easing home.
    EXPECT_SAME_BITS(game.rightHand, (Vec2{620.0f, 410.0f}));
    EXPECT_SAME_BITS(game.leftHand.x, 200.0f);
}

TEST_F(FrameLoop, AFullEventQueueIsEmptiedInOnePumpAndTheGameGoesOn)
{
    SDL_WarpMouseInWindow(game.window, 250, 350);
    SDL_Event event{};
    int queuedEvents = 0;
    for (;; ++queuedEvents) {
        event.type = queuedEvents % 3 == 0 ? SDL_MOUSEMOTION : SDL_KEYDOWN;
        if (SDL_PushEvent(&event) != 1) {
            break;
        }
    }
    ASSERT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 65535)
        << "the queue is not full";

    game.running = true;
    game.frame();

    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    EXPECT_TRUE(game.running);
    EXPECT_EQ(game.mouseX, 250);
    EXPECT_EQ(game.mouseY, 350);
    for (int frame = 0; frame < 3; ++frame) {
        game.frame();
    }
    EXPECT_EQ(game.spawnCounter, 4);
}

TEST_F(FrameLoop, FramesGoOnSpawningWithoutAnyInput)
{
    game.running = true;
    for (int frame = 1; frame <= 56; ++frame) {
        game.frame();
    }
    ASSERT_EQ(game.balls.size(), 1u) << "the 56th frame spawns the first ball";
    // It was moved once before it was first drawn: -10.0 + (1.0 + 0.3).
    EXPECT_SAME_BITS(game.balls[0].pos.y, -8.7f);
}

// A ball falling fast past the resting right cup: above the catch box
// before this frame's move, so not caught, and over the cup after it.
TEST_F(FrameLoop, ABallIsDrawnOverTheCupAndArmItCrosses)
{
    game.balls.push_back(Ball{Vec2{615.0f, 439.0f}, Vec2{0.0f, 16.7f}, 10.0f});
    game.running = true;
    game.frame();
    ASSERT_EQ(game.balls.size(), 1u);
    ASSERT_GT(game.balls[0].vel.y, 0.0f) << "the ball was caught";

    const DrawnAlone ball([&](Game& painter) {
        painter.balls = game.balls;
        painter.drawBalls();
    });
    const DrawnAlone rightFigure = handAndArm(game.rightHand, rightShoulder);
    const Layering seen = layering(ball, rightFigure, readAllPixels(game.renderer));
    ASSERT_GT(seen.crossing, 0u) << "the case needs the ball over the cup";
    EXPECT_EQ(seen.hidden, 0u) << "pixels of the ball that show something else: the cup or arm was drawn over it";
}

// In the first frame the left hand is pulled onto the reach and the right
// one rests; each arm starts on its own cup's point, and the two sides do
// not meet.
TEST_F(FrameLoop, EachArmIsDrawnOverItsOwnCup)
{
    game.running = true;
    game.frame();
    const std::vector<Uint32> shown = readAllPixels(game.renderer);

    const std::pair<Vec2, Vec2> sides[] = {{game.leftHand, leftShoulder}, {game.rightHand, rightShoulder}};
    for (const auto& side : sides) {
        // Named references, not a structured binding: C++17 lambdas cannot
        // capture those (GCC lets it pass; Clang, the web build's, does not).
        const Vec2& hand = side.first;
        const Vec2& shoulder = side.second;
        const DrawnAlone cup([&](Game& painter) { painter.drawHand(hand); });
        const DrawnAlone arm([&](Game& painter) { painter.drawArm(hand, shoulder); });
        const Layering seen = layering(arm, cup, shown);
        ASSERT_GT(seen.crossing, 0u) << "the case needs the arm to cross its cup in other colours, hand at "
                                     << hand.x << ", " << hand.y;
        EXPECT_EQ(seen.hidden, 0u) << "pixels of the arm that show something else: its cup was drawn over "
                                      "it, hand at "
                                   << hand.x << ", " << hand.y;
    }
}

// The left hand steered to (399, 300), then the pointer one column right:
// the right hand jumps there while the left one, a tenth of the way home,
// still crosses it.
TEST_F(FrameLoop, WhereTheHandsCrossTheRightCupAndArmAreOnTop)
{
    game.running = true;
    SDL_WarpMouseInWindow(game.window, 399, 300);
    game.frame();
    SDL_WarpMouseInWindow(game.window, 400, 300);
    game.frame();

    const DrawnAlone rightFigure = handAndArm(game.rightHand, rightShoulder);
    const DrawnAlone leftFigure = handAndArm(game.leftHand, leftShoulder);
    const Layering seen = layering(rightFigure, leftFigure, readAllPixels(game.renderer));
    ASSERT_GT(seen.crossing, 0u) << "the case needs the two figures to cross in different colours";
    EXPECT_EQ(seen.hidden, 0u) << "pixels of the right cup and arm that show something else: the left "
                                  "one was drawn over them";
}

TEST_F(FrameLoop, ABallTheHandReachesIsCaughtInThatSameFrame)
{
    // The left hand starts on its rest point, far from the ball; this
    // frame's pointer puts its catch box around the ball.
    game.balls.push_back(Ball{Vec2{300.0f, 200.0f}, Vec2{0.0f, 1.0f}, 10.0f});
    SDL_WarpMouseInWindow(game.window, 300, 215);
    game.running = true;
    game.frame();

    ASSERT_EQ(game.balls.size(), 1u);
    EXPECT_SAME_BITS(game.balls[0].vel.y, -8.0f) << "not tossed in the frame the hand reached it";
    EXPECT_SAME_BITS(game.balls[0].pos.y, (215.0f - 30.0f - 10.0f) + -8.0f);
}

}  // namespace
