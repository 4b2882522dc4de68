#include "app/files/read_file.h"

#include <SDL_rwops.h>

#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t kReadBlockBytes = std::size_t{64} * 1024;

}  // namespace

// The size is found by reading, not asked for: a directory, a pipe or a
// file that grows while it is read reports no size that can be trusted.
std::vector<Uint8> readWholeFile(const char* file, std::size_t maxBytes)
{
    SDL_RWops* source = SDL_RWFromFile(file, "rb");
    if (source == nullptr) {
        return {};
    }
    std::vector<Uint8> bytes;
    bool tooLarge = false;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kReadBlockBytes);
        const std::size_t got = SDL_RWread(source, bytes.data() + used, 1, kReadBlockBytes);
        bytes.resize(used + got);
        if (bytes.size() > maxBytes) {
            tooLarge = true;
            break;
        }
        if (got == 0) {
            break;
        }
    }
    SDL_RWclose(source);
    if (tooLarge) {
        return {};
    }
    bytes.shrink_to_fit();
    return bytes;
}
