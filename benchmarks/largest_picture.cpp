/*
 * Deflates all-zero scanlines in one call and wraps the stream as a PNG's single IDAT; a zlib
 * failure exits the process.
 */
#include "largest_picture.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "support/made_files.h"

std::string largestPicture()
{
    constexpr std::uint32_t side = 8192;
    // A row is one filter byte (0, none) plus 32,768 pixel bytes: 268,443,648 bytes in all.
    std::string scanlines(std::size_t{side} * (1 + 4 * side), '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(scanlines.data()), static_cast<uLong>(scanlines.size()),
                  9) != Z_OK) {
        std::fprintf(stderr, "zlib could not compress the largest picture\n");
        std::exit(1);
    }
    // compress2 has overwritten the bound with the real length; this cuts the unused tail.
    packed.resize(packedSize);
    return kPngSignature + pngChunk("IHDR", pngHeader(side, side, 8, 6)) + pngChunk("IDAT", packed) +
           pngChunk("IEND", "");
}
