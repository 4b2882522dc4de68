/*
 * Compacts a PNG in place in one pass, sliding kept chunks down over dropped ones, then cutting
 * the tail.
 */
#include "app/files/png_extras.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/files/png_chunk_bytes.h"

namespace {

constexpr std::size_t kSignatureBytes = 8;
// Length, type and CRC; the stored length counts data only, so 13 data bytes make a 25-byte chunk.
constexpr std::size_t kChunkFrameBytes = 4 + 4 + 4;

bool isCompressedExtra(const std::uint8_t* type)
{
    return std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0 ||
           std::memcmp(type, "iCCP", 4) == 0;
}

}  // namespace

void dropCompressedExtras(std::vector<std::uint8_t>& png)
{
    std::size_t kept = kSignatureBytes;
    for (std::size_t at = kSignatureBytes; at < png.size();) {
        const std::size_t chunkBytes = kChunkFrameBytes + bigEndian32(png.data() + at);
        if (!isCompressedExtra(png.data() + at + 4)) {
            // The ranges overlap when the gap is smaller than the chunk, which memcpy does not
            // allow.
            std::memmove(png.data() + kept, png.data() + at, chunkBytes);
            kept += chunkBytes;
        }
        at += chunkBytes;
    }
    png.resize(kept);
}
