// The picture check beside the PNG decoder, each on the same bytes in
// memory: the game's two pictures, the largest valid picture, and the
// decompression bombs of the tests. The check inflates a picture's data once,
// as the decoder does; on a bomb the decoder is timed only where its
// inflating ends within seconds (unchecked, 16 MiB of deflated zeros would
// be 17 GB to inflate).
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <string>

#include "app/files/png_check.h"
#include "largest_picture.h"
#include "support/made_files.h"

namespace {

std::string withData(std::uint32_t side, std::uint8_t colourType, const std::string& stream)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(side, side, 8, colourType)) + pngChunk("IDAT", stream) +
           pngChunk("IEND", "");
}

// An 8192 x 8192 grey picture whose 16 MB of data are dynamic blocks that
// make nothing, each as small as deflate allows one with its own codes
// (11 bytes): zlib builds the codes of every one of them.
std::string emptyDynamicBlocks()
{
    constexpr std::size_t kBlocks = 16'000'000 / 12;
    BitWriter out;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        out.bits(i + 1 == kBlocks ? 1 : 0, 1);
        out.bits(2, 2);
        out.bits(0, 5);   // 257 literal/length codes
        out.bits(0, 5);   // 1 distance code
        out.bits(14, 4);  // 18 code-length code lengths, to reach that of 1
        for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) {
            out.bits(static_cast<std::uint32_t>(length), 3);
        }
        // 256 zero lengths (two runs of code 18, which is 1), then 1 (code 0)
        // for the end of the block and for the distance.
        out.code(1, 1);
        out.bits(138 - 11, 7);
        out.code(1, 1);
        out.bits(118 - 11, 7);
        out.code(0, 1);
        out.code(0, 1);
        out.code(0, 1);  // the end of the block
    }
    return withData(8192, 0, std::string("\x78\x01", 2) + out.bytes());
}

const std::string& picture(int which)
{
    static const std::string pictures[] = {
        readAsset("soda_plimbor.png"),
        readAsset("jungle.png"),
        largestPicture(),
        withData(1, 0, deflatedZeros(std::size_t{1000} * 1000 * 1000)),
        withData(512, 6, deflatedZeros(std::size_t{1100} * 1000 * 1032)),
        emptyDynamicBlocks(),
        withData(1, 0, deflatedZeros(std::size_t{16} * 1024 * 1024 * 1030)),
    };
    return pictures[which];
}

constexpr const char* kNames[] = {
    "TheFigure",
    "TheBackground",
    "Largest8192x8192Rgba",
    "BombOnePixelWith1GBOfDeflatedZeros",
    "Bomb512x512WithZerosAfterItsRowsWithinTheIdatCap",
    "Bomb8192x8192With16MBOfEmptyDynamicBlocks",
    "BombOnePixelWith16MiBOfDeflatedZeros",
};
constexpr int kDecodable = 6;  // the last is checked only

void BM_PngCheck(benchmark::State& state)
{
    const std::string& png = picture(static_cast<int>(state.range(0)));
    bool taken = false;
    for (auto _ : state) {
        taken = isWholePng(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
        benchmark::DoNotOptimize(taken);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (taken ? ": taken" : ": refused"));
}

// SDL_image's PNG decoder alone, from memory, as the game calls it.
void BM_PngDecode(benchmark::State& state)
{
    const std::string& png = picture(static_cast<int>(state.range(0)));
    bool decoded = false;
    for (auto _ : state) {
        SDL_RWops* source = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
        SDL_Surface* surface = IMG_LoadPNG_RW(source);
        SDL_RWclose(source);
        decoded = surface != nullptr;
        SDL_FreeSurface(surface);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (decoded ? ": decoded" : ": refused"));
}

BENCHMARK(BM_PngCheck)->DenseRange(0, kDecodable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->DenseRange(0, kDecodable - 1)->Unit(benchmark::kMillisecond);

}  // namespace
