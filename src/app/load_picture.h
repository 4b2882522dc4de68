#pragma once

#include <SDL_surface.h>

// The widest and tallest picture the game will decode. Its own pictures are
// 800 x 600 and 200 x 150; a PNG header can claim up to 2^31 pixels a side,
// and the decoder would reserve memory for all of them before it found the
// data missing.
inline constexpr Uint32 kMaxPictureSide = 8192;

// Decodes a picture file as IMG_Load does, but refuses a PNG whose header
// claims more than kMaxPictureSide pixels on a side. Null when the picture
// cannot be had.
SDL_Surface* loadPicture(const char* file);
