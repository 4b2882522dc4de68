// The catch boxes, the toss and the catch sound.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game.h"
#include "balls/draws.h"
#include "support/headless.h"
#include "support/same_bits.h"
#include "support/scratch_dir.h"

namespace {

constexpr float kTossSpeedY = -8.0f;

Ball ballAt(float x, float y, float velY = 2.0f) { return Ball{{x, y}, {1.0f, velY}, 10.0f}; }

// Exact comparison works because a toss assigns the speed and gravity is not added in that same
// update. A ball left alone from the default speed has about 2.3 instead.
bool wasTossed(const Ball& ball) { return ball.vel.y == kTossSpeedY; }

struct CatchCase {
    const char* name;
    Vec2 leftHand;
    Vec2 ball;
    bool caught;
};
std::ostream& operator<<(std::ostream& out, const CatchCase& c) { return out << c.name; }

class CatchBox : public testing::TestWithParam<CatchCase> {};

TEST_P(CatchBox, CatchesOnClosedRangesFromTheTruncatedHandPoint)
{
    const CatchCase& c = GetParam();
    Game game;
    game.leftHand = c.leftHand;
    // The box is tested against the ball's position before the move. This ball drifts right by 1
    // per update, so testing after the move would catch the one at 159 and miss the one at 240.
    game.balls.push_back(ballAt(c.ball.x, c.ball.y));
    game.updateBalls();

    ASSERT_EQ(game.balls.size(), 1u);
    // Only the upward speed is judged, since the position may also be changed by a side wall, as
    // for the ball at x -30.
    EXPECT_EQ(wasTossed(game.balls[0]), c.caught);
}

// The left hand rests at (200, 480): its box spans x 170..230, y 450..480.
// A ball's square spans its centre +-10.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatchBox,
    testing::Values(
        CatchCase{"RightSideOfBallOnLeftEdge", {200, 480}, {160, 465}, true},
        CatchCase{"OnePixelLeftOfLeftEdge", {200, 480}, {159, 465}, false},
        CatchCase{"LeftSideOfBallOnRightEdge", {200, 480}, {240, 465}, true},
        CatchCase{"OnePixelRightOfRightEdge", {200, 480}, {241, 465}, false},
        CatchCase{"BottomOfBallOnTopEdge", {200, 480}, {200, 440}, true},
        CatchCase{"OnePixelAboveTopEdge", {200, 480}, {200, 439}, false},
        CatchCase{"TopOfBallOnBottomEdge", {200, 480}, {200, 490}, true},
        CatchCase{"OnePixelBelowBottomEdge", {200, 480}, {200, 491}, false},
        // 10.7 truncates to 10 before 30 is taken off: the edge is -20, and
        // a square ending at -20 is caught (-19 would miss it).
        CatchCase{"TruncatedBeforeTheOffset", {10.7f, 480}, {-30, 465}, true},
        CatchCase{"FractionalBallIsTruncatedToo", {200, 480}, {159.9f, 465}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Toss, PutsTheBallOnTopOfTheBoxAndSendsItUp)
{
    Game game;
    // The half pixel tells the two uses of the hand apart: the toss starts from the float 480.5
    // and ends at 432.5, where a truncated hand would give 432.
    game.leftHand = Vec2{200.0f, 480.5f};
    game.balls.push_back(ballAt(200.0f, 470.0f));
    game.updateBalls();

    const Ball& ball = game.balls[0];
    EXPECT_SAME_BITS(ball.vel.y, -8.0f);
    // Placed from the hand's float y, then moved with the new speed.
    EXPECT_SAME_BITS(ball.pos.y, (480.5f - 30.0f - 10.0f) + -8.0f);
}

TEST(Toss, DrawsTwiceAndFlipsTheWholeSpeed)
{
    // Seed so the toss finds k = 999 and an odd sign draw.
    int drawAfterToss = 0;
    // A toss draws the step first and the sign second, the reverse of a spawn. The third draw is
    // kept so that the test can tell how many the toss consumed.
    seedWhoseDrawsSatisfy([&] {
        const int step = std::rand() % 1000;
        const bool odd = isOdd(std::rand());
        drawAfterToss = std::rand();
        return step == 999 && odd;
    });
    Game game;
    game.balls.push_back(ballAt(200.0f, 470.0f));
    game.updateBalls();

    // Here the sign covers the whole sum, so the same step and sign that give -2.995 at a spawn
    // give -6.995 at a toss.
    EXPECT_SAME_BITS(game.balls[0].vel.x, -6.995f) << "999 / 200.0 + 2.0, then the sign";
    EXPECT_EQ(std::rand(), drawAfterToss) << "the toss used other than two draws";

    // The draws happen left to right. When the step does not match, the sign is never drawn, which
    // is harmless because that seed is rejected anyway.
    seedWhoseDrawsSatisfy([] { return std::rand() % 1000 == 0 && !isOdd(std::rand()); });
    game.balls = {ballAt(200.0f, 470.0f)};
    game.updateBalls();
    EXPECT_SAME_BITS(game.balls[0].vel.x, 2.0f);
}

TEST(Toss, ARisingBallThatTouchesABoxIsCaughtAgain)
{
    Game game;
    // At 460 the ball's square spans y 450 to 470, inside the resting left hand's box; its upward
    // speed does not exempt it.
    game.balls.push_back(ballAt(200.0f, 460.0f, -5.0f));
    game.updateBalls();
    EXPECT_TRUE(wasTossed(game.balls[0]));
}

TEST(Toss, AHandThatKeepsUpWithARisingBallCatchesItEveryFrame)
{
    Game game;
    game.balls.push_back(ballAt(200.0f, 470.0f));
    for (int frame = 0; frame < 5; ++frame) {
        // With the hand 25 below the centre, the box runs from 5 above the centre to 25 below it,
        // so it overlaps the ball each frame. Every toss then lifts the ball by 23: from 470 to
        // 447, then to 424.
        game.leftHand = Vec2{game.balls[0].pos.x, game.balls[0].pos.y + 25.0f};
        game.updateBalls();
        EXPECT_TRUE(wasTossed(game.balls[0])) << "frame " << frame;
    }
}

TEST(Toss, EitherHandCatchesWhicheverOneTheMouseSteers)
{
    Game game;
    game.mouseX = 100;  // the left hand steers; the right one rests
    game.mouseY = 200;
    game.updateHands();
    // The ball is far from the steering left hand, so only the resting right hand, with its y
    // still 480, can catch it.
    game.balls.push_back(ballAt(600.0f, 465.0f));
    game.updateBalls();
    EXPECT_TRUE(wasTossed(game.balls[0]));
    EXPECT_SAME_BITS(game.balls[0].pos.y, (480.0f - 30.0f - 10.0f) + -8.0f);
}

// The real mixer on SDL's dummy audio driver, with the game's own sound.
class CatchSound : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before SDL_Init, which is where the audio driver is chosen.
        useHeadlessDrivers();
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), 0) << SDL_GetError();
        // Needs the open device, because the mixer converts the sample to the device's format
        // while loading.
        sound = Mix_LoadWAV(assetPath("monkey.wav").c_str());
        ASSERT_NE(sound, nullptr) << SDL_GetError();
        // Both hands close together, so one ball can touch both boxes.
        game.leftHand = Vec2{300.0f, 480.0f};
        game.rightHand = Vec2{330.0f, 470.0f};
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: playback stops before its chunk is freed, and the chunk is
        // freed before the mixer closes.
        Mix_HaltChannel(-1);
        Mix_FreeChunk(sound);
        Mix_CloseAudio();
        SDL_Quit();
    }
    Mix_Chunk* sound = nullptr;
    Game game;
};

TEST_F(CatchSound, ABallInBothBoxesIsPlacedByTheLeftHandAndSoundsOnce)
{
    game.catchSound = sound;
    game.balls.push_back(ballAt(315.0f, 455.0f));
    game.updateBalls();

    // The hands differ in height to show which one placed the ball: the left gives 432, the right
    // would give 422.
    EXPECT_SAME_BITS(game.balls[0].pos.y, (480.0f - 30.0f - 10.0f) + -8.0f) << "placed by the left hand";
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(Mix_GetChunk(0), sound);
}

TEST_F(CatchSound, EachCatchStartsAPlaybackOnAFreeChannel)
{
    game.catchSound = sound;
    // The ball at (120, 100) touches neither hand, so three balls make two playbacks.
    game.balls = {ballAt(300.0f, 460.0f), ballAt(120.0f, 100.0f), ballAt(305.0f, 462.0f)};
    game.updateBalls();
    EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(CatchSound, WithoutTheSoundEveryBallMovesExactlyTheSame)
{
    const std::vector<Ball> start = {ballAt(315.0f, 455.0f), ballAt(120.0f, 100.0f),
                                     ballAt(331.0f, 460.0f, -3.0f)};
    // Both runs start from the same seed and balls. Returning the next draw as well shows whether
    // they consumed equally many random numbers, even if the balls happen to agree.
    auto play = [&](Mix_Chunk* chunk) {
        std::srand(77);
        game.catchSound = chunk;
        game.balls = start;
        for (int update = 0; update < 40; ++update) {
            game.updateBalls();
        }
        return std::make_pair(game.balls, std::rand());
    };
    const auto [withSound, nextDrawWithSound] = play(sound);
    // Silences the first run, so that the zero playbacks checked below speak for the second run
    // alone.
    Mix_HaltChannel(-1);
    const auto [silent, nextDrawSilent] = play(nullptr);

    EXPECT_EQ(Mix_Playing(-1), 0);
    // The sizes must agree before the loop indexes both lists by the same i.
    ASSERT_EQ(withSound.size(), silent.size());
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_SAME_BITS(withSound[i].pos.x, silent[i].pos.x);
        EXPECT_SAME_BITS(withSound[i].pos.y, silent[i].pos.y);
        EXPECT_SAME_BITS(withSound[i].vel.x, silent[i].vel.x);
        EXPECT_SAME_BITS(withSound[i].vel.y, silent[i].vel.y);
    }
    EXPECT_EQ(nextDrawWithSound, nextDrawSilent);
}

}  // namespace
