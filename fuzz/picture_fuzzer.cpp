// libFuzzer target: any bytes as one of the game's pictures, through the
// game's own loadPicture and on to a texture, as start-up makes one.
//
// A mutated chunk almost never keeps a right CRC, so the PNG decoder behind
// the check would hardly ever be reached. Most mutations are therefore
// followed by putting right the CRC of every chunk that lies whole in the
// input, as a hostile file made on purpose would; the others stay as they
// are, so that the check itself is fuzzed too.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>

#include "app/load_picture.h"
#include "fuzz_file.h"

namespace {

const FuzzFile* picture = nullptr;
SDL_Renderer* renderer = nullptr;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// Chunks start after the 8-byte signature: length, type, data, CRC.
void putChunkCrcsRight(std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8;
    while (size >= at + 12) {
        const std::uint32_t length = bigEndian32(data + at);
        if (length > size - at - 12) {
            return;
        }
        const std::uint32_t crc = crc32(data + at + 4, 4 + std::size_t{length});
        const std::uint8_t bytes[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                                       std::uint8_t(crc)};
        std::memcpy(data + at + 8 + length, bytes, 4);
        at += 12 + std::size_t{length};
    }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                              unsigned int seed)
{
    const std::size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 != 0) {
        putChunkCrcsRight(data, mutated);
    }
    return mutated;
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::abort();
    }
    // The software renderer on a surface of the game's size: the texture
    // is made in memory, as on the game's headless drivers.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (renderer == nullptr) {
        std::abort();
    }
    picture = new FuzzFile("jungle.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SDL_Surface* surface = loadPicture(picture->holding(data, size));
    if (surface != nullptr) {
        SDL_DestroyTexture(SDL_CreateTextureFromSurface(renderer, surface));
        SDL_FreeSurface(surface);
    }
    return 0;
}
