#include "app/files/png_check.h"

#include <array>
#include <cstring>

// The rules below are those of the PNG format; each check says which one it
// holds. A file that breaks any of them is no picture the game shows.
namespace {

// Every PNG file begins with these eight bytes.
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each chunk is length (4 bytes, big-endian, counting the data only), type
// (4), data (length bytes), CRC (4).
constexpr std::size_t kChunkFrameBytes = 4 + 4 + 4;
// A chunk's length is at most 2^31 - 1.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// IHDR's data: width (4), height (4), bit depth, colour type, compression
// method, filter method, interlace method (1 each).
constexpr std::uint32_t kIhdrLength = 13;
// The picture's data is one zlib stream split over the IDAT chunks, and
// deflate makes at most 1032 bytes of one byte (a 258-byte match coded in
// two bits), so a picture needs at least its pixel bytes / 1032 of IDAT.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The CRC of a chunk covers its type and data: CRC-32 with the reflected
// polynomial 0xEDB88320, started at all ones and complemented at the end.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        c = kCrcTable[(c ^ bytes[i]) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

// A chunk type is four ASCII letters.
bool isChunkType(const std::uint8_t* type)
{
    for (int i = 0; i < 4; ++i) {
        const bool upper = type[i] >= 'A' && type[i] <= 'Z';
        const bool lower = type[i] >= 'a' && type[i] <= 'z';
        if (!upper && !lower) {
            return false;
        }
    }
    return true;
}

bool typeIs(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Only these pairs of colour type and bit depth exist; 0 for any other.
unsigned bitsPerPixel(std::uint8_t colourType, std::uint8_t bitDepth)
{
    const bool wholeBytes = bitDepth == 8 || bitDepth == 16;
    switch (colourType) {
    case 0:  // greyscale: 1, 2, 4, 8 or 16 bits
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || wholeBytes ? bitDepth : 0U;
    case 2:  // red, green, blue: 8 or 16 bits each
        return wholeBytes ? 3U * bitDepth : 0U;
    case 3:  // palette index: 1, 2, 4 or 8 bits
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? bitDepth : 0U;
    case 4:  // greyscale and alpha: 8 or 16 bits each
        return wholeBytes ? 2U * bitDepth : 0U;
    case 6:  // red, green, blue and alpha: 8 or 16 bits each
        return wholeBytes ? 4U * bitDepth : 0U;
    default:
        return 0;
    }
}

// The bytes of pixels IHDR describes, or 0 when it describes no picture the
// game takes: a side of 0 or beyond kMaxPictureSide, a pair of colour type
// and bit depth that does not exist, or a method other than the only ones
// defined (compression 0, filter 0, interlace 0 or 1).
std::uint64_t pixelBytesOfHeader(const std::uint8_t* data)
{
    const std::uint32_t width = bigEndian32(data);
    const std::uint32_t height = bigEndian32(data + 4);
    const unsigned bits = bitsPerPixel(data[9], data[8]);
    if (width == 0 || width > kMaxPictureSide || height == 0 || height > kMaxPictureSide || bits == 0 ||
        data[10] != 0 || data[11] != 0 || data[12] > 1) {
        return 0;
    }
    return (std::uint64_t{width} * height * bits + 7) / 8;
}

}  // namespace

bool isWholePng(const std::uint8_t* bytes, std::size_t size)
{
    if (size < kSignature.size() || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0) {
        return false;
    }
    std::size_t at = kSignature.size();
    std::uint64_t pixelBytes = 0;
    std::uint64_t idatBytes = 0;
    for (;;) {
        // Every chunk lies wholly inside the file.
        if (size - at < kChunkFrameBytes) {
            return false;
        }
        const std::uint32_t length = bigEndian32(bytes + at);
        if (length > kMaxChunkLength || size - at - kChunkFrameBytes < length) {
            return false;
        }
        const std::uint8_t* type = bytes + at + 4;
        const std::uint8_t* data = type + 4;
        if (!isChunkType(type) || bigEndian32(data + length) != crc32(type, 4 + std::size_t{length})) {
            return false;
        }
        const bool first = at == kSignature.size();
        at += kChunkFrameBytes + length;

        // IHDR comes first, and only there.
        if (first != typeIs(type, "IHDR")) {
            return false;
        }
        if (first) {
            pixelBytes = length == kIhdrLength ? pixelBytesOfHeader(data) : 0;
            if (pixelBytes == 0) {
                return false;
            }
        } else if (typeIs(type, "IDAT")) {
            idatBytes += length;
        } else if (typeIs(type, "IEND")) {
            // IEND is empty and ends the file.
            return length == 0 && at == size && idatBytes > 0 && idatBytes * kMaxDeflateRatio >= pixelBytes;
        }
    }
}
