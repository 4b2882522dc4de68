// libFuzzer target: any bytes as one of the game's pictures, through the
// game's own loadPicture and on to a texture, as start-up makes one.
//
// A mutated file almost never keeps a whole structure with right CRCs, so
// the PNG decoder behind the check would hardly ever be reached. So three
// mutations in four change the data of one chunk in place and put its CRC
// right, as a hostile file made on purpose would; the rest mutate the whole
// file (as do those for an input with no whole chunk, CRCs then put right
// after), half of them with the CRCs put right after, so that the check
// itself is fuzzed too.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/files/load_picture.h"
#include "app/files/png_check.h"
#include "app/files/png_chunk_bytes.h"
#include "fuzz_file.h"

namespace {

const FuzzFile* picture = nullptr;
SDL_Renderer* renderer = nullptr;

// Debian's libraries carry no coverage instrumentation, so the fuzzer's own
// figures do not show how far the inputs got; these do.
std::size_t inputs = 0;
std::size_t wholePngs = 0;
std::size_t pictures = 0;

void printHowFarTheInputsGot()
{
    std::fprintf(stderr, "stat::inputs: %zu\nstat::inputs_past_the_check: %zu\nstat::inputs_decoded: %zu\n", inputs,
                 wholePngs, pictures);
}

// Where the data of the n-th whole chunk lies (n counted modulo their
// number); false when the input has no whole chunk with data.
bool chunkData(const std::uint8_t* data, std::size_t size, std::size_t n, std::size_t& at, std::size_t& length)
{
    std::size_t spans[64][2];
    std::size_t count = 0;
    std::size_t next = 8;
    while (size >= next + 12 && count < 64) {
        const std::uint32_t chunkLength = bigEndian32(data + next);
        if (chunkLength > size - next - 12) {
            break;
        }
        if (chunkLength > 0) {
            spans[count][0] = next + 8;
            spans[count][1] = chunkLength;
            ++count;
        }
        next += 12 + std::size_t{chunkLength};
    }
    if (count == 0) {
        return false;
    }
    at = spans[n % count][0];
    length = spans[n % count][1];
    return true;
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
        const std::uint32_t crc = pngCrc32(data + at + 4, 4 + std::size_t{length});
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
    std::size_t at = 0;
    std::size_t length = 0;
    if (seed % 4 != 0 && chunkData(data, size, seed / 4, at, length)) {
        LLVMFuzzerMutate(data + at, length, length);
        putChunkCrcsRight(data, size);
        return size;
    }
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
    std::atexit(printHowFarTheInputsGot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ++inputs;
    wholePngs += isWholePng(data, size) ? 1 : 0;
    SDL_Surface* surface = loadPicture(picture->holding(data, size));
    if (surface != nullptr) {
        ++pictures;
        SDL_DestroyTexture(SDL_CreateTextureFromSurface(renderer, surface));
        SDL_FreeSurface(surface);
    }
    return 0;
}
