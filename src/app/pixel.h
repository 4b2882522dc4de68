#pragma once

#include <SDL_stdinc.h>

// Float window coordinates reach the drawing primitives truncated toward
// zero (so -19.5 becomes -19, not -20), then cut to the primitives' 16 bits.
inline int truncateToInt(float value) { return static_cast<int>(value); }

inline Sint16 toPixel(float value) { return static_cast<Sint16>(truncateToInt(value)); }
