// The few SDL calls whose arguments nothing on screen or in the game's state
// shows: the wait after each present, the flags the renderer is asked for,
// and the shutdown of the libraries. This program alone is linked with the
// GNU linker's --wrap for exactly these functions, so the game's own code
// calls the recorders below, which pass every call on to the real library.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/started_game.h"

namespace {

std::vector<std::string> recordedCalls;
// Runs after each recorded wait, so a test can end the loop.
std::function<void()> afterWait;

struct RendererRequest {
    SDL_Window* window;
    int index;
    Uint32 flags;
};
std::vector<RendererRequest> rendererRequests;

}  // namespace

// The names are the linker's: --wrap=f sends calls of f to __wrap_f and
// leaves the real one as __real_f.
extern "C" {
void __real_SDL_Delay(Uint32 ms);
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags);
void __real_IMG_Quit();
void __real_Mix_Quit();
void __real_SDL_Quit();

void __wrap_SDL_Delay(Uint32 ms)
{
    recordedCalls.push_back("SDL_Delay(" + std::to_string(ms) + ")");
    __real_SDL_Delay(ms);
    if (afterWait) {
        afterWait();
    }
}

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer)
{
    recordedCalls.emplace_back("SDL_RenderPresent");
    __real_SDL_RenderPresent(renderer);
}

SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags)
{
    rendererRequests.push_back(RendererRequest{window, index, flags});
    return __real_SDL_CreateRenderer(window, index, flags);
}

void __wrap_IMG_Quit()
{
    recordedCalls.emplace_back("IMG_Quit");
    __real_IMG_Quit();
}

void __wrap_Mix_Quit()
{
    recordedCalls.emplace_back("Mix_Quit");
    __real_Mix_Quit();
}

void __wrap_SDL_Quit()
{
    recordedCalls.emplace_back("SDL_Quit");
    __real_SDL_Quit();
}
}

namespace {

class RecordedCalls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started.started());
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        recordedCalls.clear();
    }
    void TearDown() override
    {
        afterWait = nullptr;
        rendererRequests.clear();
    }

    StartedGame started;
    Game& game = started.game;
};

TEST_F(RecordedCalls, EveryPresentIsFollowedByAWaitOf15Milliseconds)
{
    // The second frame takes the quit event posted during the first wait.
    int waits = 0;
    afterWait = [&] {
        if (++waits == 1) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    game.run();

    const std::vector<std::string> expected = {"SDL_RenderPresent", "SDL_Delay(15)", "SDL_RenderPresent",
                                               "SDL_Delay(15)"};
    EXPECT_EQ(recordedCalls, expected);
}

TEST_F(RecordedCalls, TheRendererIsAskedToBeAcceleratedAndNothingElse)
{
    // Vertical synchronisation would tie the frames to the display on top
    // of the game's own wait.
    ASSERT_EQ(rendererRequests.size(), 1u);
    EXPECT_EQ(rendererRequests[0].window, game.window);
    EXPECT_EQ(rendererRequests[0].index, -1) << "not the first driver that meets the flags";
    EXPECT_EQ(rendererRequests[0].flags, Uint32{SDL_RENDERER_ACCELERATED});
}

TEST_F(RecordedCalls, ReleaseShutsDownTheImageLibraryThenTheMixerThenSdl)
{
    game.release();
    const std::vector<std::string> expected = {"IMG_Quit", "Mix_Quit", "SDL_Quit"};
    EXPECT_EQ(recordedCalls, expected);
}

}  // namespace
