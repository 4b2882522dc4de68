#pragma once

#include <cstddef>
#include <cstdint>

// The sample rates the game takes a sound at. The mixer converts a sound to
// the device's 44,100 Hz stereo when it loads it, so a low rate multiplies
// the memory a small file costs; no sound is made at less than 8,000 Hz.
inline constexpr std::uint32_t kMinSoundRateHz = 8000;
inline constexpr std::uint32_t kMaxSoundRateHz = 192000;

// True when the bytes are a whole RIFF/WAVE file: the RIFF header with the
// WAVE form, every chunk up to and including the data chunk inside it, a
// format chunk at a rate between kMinSoundRateHz and kMaxSoundRateHz with at
// least one channel, and a data chunk after it that holds at least a
// millisecond of sound, counted in whole blocks of an encoding the mixer
// decodes (PCM, float, A-law and mu-law with a block of one frame, MS and
// IMA ADPCM with the frames a block their format chunk gives, or as many as
// fit in the block where it gives none). What follows
// the data chunk is not looked at.
bool isWholeWave(const std::uint8_t* bytes, std::size_t size);
