#pragma once

#include <SDL_surface.h>

#include <cstddef>

// The largest picture file the game reads: far above its own pictures
// (18 KB and 9 KB), far below what would harm a machine to hold.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{16} * 1024 * 1024;

// Decodes a PNG picture file, and nothing else. The file is read whole, up
// to kMaxPictureFileBytes, and its structure checked (app/files/png_check.h)
// before the PNG decoder alone sees it, without the chunks that
// app/files/png_extras.h leaves out. Null when the picture cannot be had.
SDL_Surface* loadPicture(const char* file);
