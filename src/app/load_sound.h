#pragma once

#include <SDL_mixer.h>

#include <cstddef>

// The largest sound file the game reads: far above its own catch sound
// (about 35 KB), small enough that the mixer's conversion of it to the
// device's rate and channels stays within a bounded amount of memory.
inline constexpr std::size_t kMaxSoundFileBytes = 2 * 1024 * 1024;

// Loads a RIFF/WAVE sound file, and nothing else: the file is read whole,
// up to kMaxSoundFileBytes, and its structure checked (app/wave_check.h)
// before the mixer sees it. Null when the sound cannot be had.
Mix_Chunk* loadSound(const char* file);
