#include "app/files/load_sound.h"

#include <SDL_rwops.h>

#include <climits>
#include <vector>

#include "app/files/read_file.h"
#include "app/files/wave_check.h"

// The mixer picks its loader by the bytes, whatever the file's name says,
// and some of them trust a hostile file's lengths; so only a whole RIFF/WAVE
// file reaches it, from memory, and what it loads is what was checked.
Mix_Chunk* loadSound(const char* file)
{
    static_assert(kMaxSoundFileBytes <= INT_MAX, "SDL_RWFromConstMem takes an int size");
    const std::vector<Uint8> bytes = readWholeFile(file, kMaxSoundFileBytes);
    if (!isWholeWave(bytes.data(), bytes.size())) {
        return nullptr;
    }
    // The mixer closes the memory source itself, whether it loads or not;
    // the chunk it makes holds its own copy of the samples.
    return Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
}
