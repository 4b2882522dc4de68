#pragma once

#include <SDL_stdinc.h>

#include <cstddef>
#include <vector>

// The whole of a file, read through SDL so that every platform finds it
// where SDL_RWFromFile would. Empty when the file cannot be read or holds
// more than maxBytes: a loader then never sees more than it asked for,
// whatever the file's size claims or the file system says.
std::vector<Uint8> readWholeFile(const char* file, std::size_t maxBytes);
