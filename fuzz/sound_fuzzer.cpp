// libFuzzer target: any bytes as the game's catch sound, through the game's
// own loadSound into a mixer opened as start-up opens it.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "app/load_sound.h"
#include "fuzz_file.h"

namespace {

const FuzzFile* sound = nullptr;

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Mix_FreeChunk(loadSound(sound->holding(data, size)));
    return 0;
}
