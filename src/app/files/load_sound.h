#pragma once

#include <SDL_mixer.h>

#include <cstddef>

// The largest sound file the game reads: far above its own catch sound
// (about 35 KB), yet small enough for the mixer to load in a fraction of a
// second. The mixer converts a sound to the device's 16-bit stereo at
// 44,100 Hz as it loads it: 4-bit samples at 8,000 Hz grow 44 times.
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t{1024} * 1024;

// Loads a RIFF/WAVE sound file, and nothing else: the file is read whole,
// up to kMaxSoundFileBytes, and its structure checked (app/files/wave_check.h)
// before the mixer sees it. Null when the sound cannot be had.
Mix_Chunk* loadSound(const char* file);
