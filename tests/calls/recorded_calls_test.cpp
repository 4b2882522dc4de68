// The few SDL calls whose arguments nothing on screen or in the game's state
// shows: the wait after each present, the flags the renderer is asked for,
// where the window is placed, the chunk size of the audio device, the
// loaders the assets go through, and the shutdown of the libraries. This program alone is linked with the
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

struct WindowRequest {
    int x;
    int y;
};
std::vector<WindowRequest> windowRequests;

struct AudioRequest {
    int frequency;
    Uint16 format;
    int channels;
    int chunkSize;
};
std::vector<AudioRequest> audioRequests;

// The decoders and loaders reached during start-up, in order.
std::vector<std::string> loaderCalls;

}  // namespace

// The names are the linker's: --wrap=f sends calls of f to __wrap_f and
// leaves the real one as __real_f.
extern "C" {
void __real_SDL_Delay(Uint32 ms);
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags);
SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
int __real_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunkSize);
SDL_Surface* __real_IMG_Load(const char* file);
SDL_Surface* __real_IMG_Load_RW(SDL_RWops* source, int freeSource);
SDL_Surface* __real_IMG_LoadTyped_RW(SDL_RWops* source, int freeSource, const char* type);
SDL_Surface* __real_IMG_LoadPNG_RW(SDL_RWops* source);
Mix_Chunk* __real_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource);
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

SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    windowRequests.push_back(WindowRequest{x, y});
    return __real_SDL_CreateWindow(title, x, y, w, h, flags);
}

int __wrap_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunkSize)
{
    audioRequests.push_back(AudioRequest{frequency, format, channels, chunkSize});
    return __real_Mix_OpenAudio(frequency, format, channels, chunkSize);
}

SDL_Surface* __wrap_IMG_Load(const char* file)
{
    loaderCalls.emplace_back("IMG_Load");
    return __real_IMG_Load(file);
}

SDL_Surface* __wrap_IMG_Load_RW(SDL_RWops* source, int freeSource)
{
    loaderCalls.emplace_back("IMG_Load_RW");
    return __real_IMG_Load_RW(source, freeSource);
}

SDL_Surface* __wrap_IMG_LoadTyped_RW(SDL_RWops* source, int freeSource, const char* type)
{
    loaderCalls.emplace_back("IMG_LoadTyped_RW");
    return __real_IMG_LoadTyped_RW(source, freeSource, type);
}

SDL_Surface* __wrap_IMG_LoadPNG_RW(SDL_RWops* source)
{
    loaderCalls.emplace_back(source->type == SDL_RWOPS_MEMORY_RO ? "IMG_LoadPNG_RW(memory)" : "IMG_LoadPNG_RW");
    return __real_IMG_LoadPNG_RW(source);
}

Mix_Chunk* __wrap_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource)
{
    const bool fromMemory = source != nullptr && source->type == SDL_RWOPS_MEMORY_RO;
    loaderCalls.push_back(std::string(fromMemory ? "Mix_LoadWAV_RW(memory, " : "Mix_LoadWAV_RW(") +
                          std::to_string(freeSource) + ")");
    return __real_Mix_LoadWAV_RW(source, freeSource);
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
        windowRequests.clear();
        audioRequests.clear();
        loaderCalls.clear();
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

// The window system chooses the place: SDL_WINDOWPOS_UNDEFINED, which the
// dummy video driver turns into the same place as a centred window.
TEST_F(RecordedCalls, TheWindowIsPlacedByTheWindowSystem)
{
    ASSERT_EQ(windowRequests.size(), 1u);
    EXPECT_EQ(windowRequests[0].x, SDL_WINDOWPOS_UNDEFINED);
    EXPECT_EQ(windowRequests[0].y, SDL_WINDOWPOS_UNDEFINED);
}

// The device that start-up opens is seen in the startup tests; its chunk
// size, the samples mixed at a time, shows only in the request.
TEST_F(RecordedCalls, TheAudioDeviceIsAskedFor44100HzSigned16BitStereoIn1024SampleChunks)
{
    ASSERT_EQ(audioRequests.size(), 1u);
    EXPECT_EQ(audioRequests[0].frequency, 44100);
    EXPECT_EQ(audioRequests[0].format, AUDIO_S16LSB);
    EXPECT_EQ(audioRequests[0].channels, 2);
    EXPECT_EQ(audioRequests[0].chunkSize, 1024);
}

// Each picture goes to the PNG decoder alone and the sound to the mixer,
// both from the checked bytes in memory; the loaders that pick a decoder by
// the bytes are never reached.
TEST_F(RecordedCalls, TheAssetsAreDecodedFromMemoryByThePngDecoderAndTheWaveLoaderAlone)
{
    const std::vector<std::string> expected = {"IMG_LoadPNG_RW(memory)", "IMG_LoadPNG_RW(memory)",
                                               "Mix_LoadWAV_RW(memory, 1)"};
    EXPECT_EQ(loaderCalls, expected);
}

TEST_F(RecordedCalls, ReleaseShutsDownTheImageLibraryThenTheMixerThenSdl)
{
    game.release();
    const std::vector<std::string> expected = {"IMG_Quit", "Mix_Quit", "SDL_Quit"};
    EXPECT_EQ(recordedCalls, expected);
}

}  // namespace
