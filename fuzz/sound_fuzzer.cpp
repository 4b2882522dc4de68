// libFuzzer target: any bytes as the game's catch sound, through the game's
// own loadSound into a mixer opened as start-up opens it.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "app/files/load_sound.h"
#include "app/files/wave_check.h"
#include "fuzz_file.h"

namespace {

const FuzzFile* sound = nullptr;

// Debian's libraries carry no coverage instrumentation, so the fuzzer's own
// figures do not show how far the inputs got; these do.
std::size_t inputs = 0;
std::size_t wholeWaves = 0;
std::size_t sounds = 0;

void printHowFarTheInputsGot()
{
    std::fprintf(stderr, "stat::inputs: %zu\nstat::inputs_past_the_check: %zu\nstat::inputs_decoded: %zu\n", inputs,
                 wholeWaves, sounds);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The dummy audio driver needs no sound card; the mixer converts every
    // sound to this device's format when it loads it, as in the game.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) == -1) {
        std::abort();
    }
    sound = new FuzzFile("monkey.wav");
    std::atexit(printHowFarTheInputsGot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ++inputs;
    wholeWaves += isWholeWave(data, size) ? 1 : 0;
    Mix_Chunk* chunk = loadSound(sound->holding(data, size));
    sounds += chunk != nullptr ? 1 : 0;
    Mix_FreeChunk(chunk);
    return 0;
}
