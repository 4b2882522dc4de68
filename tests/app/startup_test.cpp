// Start-up and release in this process, on the headless drivers.
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/game.h"
#include "app/startup_cases.h"
#include "support/headless.h"
#include "support/scratch_dir.h"

namespace {

// Runs init() and release() on a Game inside the test process and inspects its handles and the
// state of the SDL libraries directly. Working directory, environment, SDL and the C random
// generator are shared by the whole process, so the fixtures set up the directory and drivers
// before each test and release the game after it. This fixture takes cases in which init() must
// fail; the one further down starts with an empty directory and lets each test choose its assets.
class StartupFailure : public testing::TestWithParam<StartupFailureCase> {
protected:
    void SetUp() override
    {
        const StartupFailureCase& c = GetParam();
        dir.copyAssets(c.assets);
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, bytes);
        }
        dir.enter();
        useHeadlessDrivers();
        // Comes after useHeadlessDrivers() so that the case has the last word: in the other order
        // the "disk" audio driver of AudioDeviceCannotOpen could be replaced again.
        for (const auto& [name, value] : c.environment) {
            setEnvironment(name.c_str(), value);
        }
    }
    void TearDown() override
    {
        // Also runs after a failed ASSERT, and after tests that have already released the game, so
        // release() has to bear repeated calls.
        game.release();
        forgetMixerDevice();
    }

    ScratchDir dir;
    Game game;
};

TEST_P(StartupFailure, StopsWithExactlyTheHandlesMadeBeforeTheFailure)
{
    const StartupFailureCase& c = GetParam();
    // The handles tell how far init() came. BackgroundMissing, for example, must leave window,
    // renderer and body texture set and only the background null.
    ASSERT_EQ(game.init(), -1);

    EXPECT_EQ(game.window != nullptr, c.window);
    EXPECT_EQ(game.renderer != nullptr, c.renderer);
    EXPECT_EQ(game.bodyTexture != nullptr, c.bodyTexture);
    EXPECT_EQ(game.backgroundTexture != nullptr, c.backgroundTexture);
    // All six cases supply monkey.wav, so a null sound is never due to a missing file.
    EXPECT_EQ(game.catchSound, nullptr);
}

TEST_P(StartupFailure, ReleaseFreesWhatExistsAndShutsEverythingDown)
{
    ASSERT_EQ(game.init(), -1);
    game.release();

    EXPECT_EQ(game.window, nullptr);
    EXPECT_EQ(game.renderer, nullptr);
    EXPECT_EQ(game.bodyTexture, nullptr);
    EXPECT_EQ(game.backgroundTexture, nullptr);
    // With 0 as argument SDL_WasInit() returns the mask of all running subsystems, and IMG_Init()
    // the loaded image formats without loading more.
    EXPECT_EQ(SDL_WasInit(0), 0u) << "a subsystem is still running after the release";
    EXPECT_EQ(IMG_Init(0), 0) << "the image library is still initialised after the release";
    // A second release must find nothing left to free.
    game.release();
}

// Both tests above run for each of the six cases, which makes twelve tests.
INSTANTIATE_TEST_SUITE_P(Cases, StartupFailure, testing::ValuesIn(startupFailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        dir.enter();
        useHeadlessDrivers();
    }
    void TearDown() override
    {
        game.release();
        forgetMixerDevice();
    }
    ScratchDir dir;
    Game game;
};

TEST_F(Startup, WithEveryAssetMakesEveryHandle)
{
    dir.copyAllAssets();
    // Fatal on failure, because the window queries below need a real window.
    ASSERT_EQ(game.init(), 0);

    EXPECT_NE(game.window, nullptr);
    EXPECT_NE(game.renderer, nullptr);
    EXPECT_NE(game.bodyTexture, nullptr);
    EXPECT_NE(game.backgroundTexture, nullptr);
    EXPECT_NE(game.catchSound, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(game.window), "PLIMBO");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(game.window, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(SDL_GetWindowFlags(game.window) & SDL_WINDOW_RESIZABLE, 0u);
}

// The subsystems and the audio device as start-up leaves them. Joystick and
// events would also be started by the game controller and video subsystems
// that need them; the timer, audio, haptic and sensor subsystems stand alone.
TEST_F(Startup, StartsExactlyTheGamesSubsystemsAndOpensTheDeviceItAsksFor)
{
    dir.copyAllAssets();
    ASSERT_EQ(game.init(), 0);

    const Uint32 expected = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                            SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    // SDL_INIT_EVERYTHING also covers the sensor subsystem, which is not in the expected mask, so
    // a start of everything would fail here.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), expected);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // The result counts how often the device was opened, and 0 means it is closed, with the three
    // variables left unfilled.
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1) << "the audio device is not open once";
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
}

TEST_F(Startup, MissingOrBrokenSoundIsNoFailure)
{
    dir.copyAssets({"soda_plimbor.png", "jungle.png"});
    ASSERT_EQ(game.init(), 0);
    EXPECT_EQ(game.catchSound, nullptr);
    // The same Game is started twice, so the first start's handles must be freed before init()
    // runs again.
    game.release();
    forgetMixerDevice();

    // The file now exists and begins like a WAV file but cannot be decoded, which is a different
    // path from the missing file above.
    dir.write("monkey.wav", "RIFF but nothing after it");
    ASSERT_EQ(game.init(), 0);
    EXPECT_EQ(game.catchSound, nullptr);
}

// The clock may tick over during start-up on a busy machine: the seed is
// then one of the seconds between the readings before and after.
TEST_F(Startup, SeedsTheRandomSourceWithTheClockInSeconds)
{
    dir.copyAllAssets();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(game.init(), 0);
    // Taken straight after init(), since any other call of rand() would shift the sequence. The
    // braces fix the order of the three draws.
    const std::vector<int> draws = {std::rand(), std::rand(), std::rand()};
    const std::time_t after = std::time(nullptr);

    std::vector<std::time_t> matchingSeconds;
    for (std::time_t second = before; second <= after; ++second) {
        // Reseeds the generator of the whole process, so the draws had to be saved first. With
        // readings 100 and 101, seeds 100 and 101 are both tried.
        std::srand(static_cast<unsigned>(second));
        if (std::vector<int>{std::rand(), std::rand(), std::rand()} == draws) {
            matchingSeconds.push_back(second);
        }
    }
    // No match means another seed was used. Comparing three draws instead of one makes a chance
    // match with a neighbouring second unlikely.
    EXPECT_EQ(matchingSeconds.size(), 1u)
        << "the first draws after start-up come from no seed between " << before << " and " << after;
}

}  // namespace
