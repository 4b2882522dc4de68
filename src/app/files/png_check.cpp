#include "app/files/png_check.h"

// zlib's input pointer points to const bytes.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/files/png_chunk_bytes.h"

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
// From above, the IDAT bytes are bounded by what any encoder writes for the
// scanlines: a stored (uncompressed) deflate block costs 5 bytes per 65,535,
// and zlib's stored blocks at levels 1 to 9 come every 16 KB; an encoder
// that codes with the fixed Huffman codes alone spends 9 bits on half the
// byte values; one that flushes after each row adds a few bytes a row; the
// zlib header and checksum are 6. An eighth over the scanlines' bytes, 8 a
// row and 1 KB besides are more than any of them needs. The decoder
// inflates whatever data follows the last row until the stream ends, up to
// 1032 times its size: unbounded, a 1 x 1 picture could carry 16 MiB of
// deflated zeros and cost 17 GB of inflating. This bound refuses such a
// file before its data is looked at, and bounds the time the check spends
// on data that inflates to little; inflating the data, at IEND, refuses
// the rest.
constexpr std::uint64_t kIdatBytesPerRow = 8;
constexpr std::uint64_t kIdatSlackBytes = 1024;
// The inflated data is only counted. A buffer of twice zlib's largest
// window keeps its fast path busy and its copies into the window few.
constexpr std::size_t kInflateScratchBytes = std::size_t{64} * 1024;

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

// What IHDR says the picture's data holds: its pixels' bytes, and the
// scanlines the inflated data is made of, each a filter byte and a row.
struct PictureData {
    std::uint64_t pixelBytes = 0;
    std::uint64_t scanlineBytes = 0;
    std::uint64_t scanlines = 0;
};

// Adam7 interlacing sends seven smaller pictures, each of every dx-th pixel
// from x0 in every dy-th row from y0; a pass of no pixels has no scanlines.
struct Pass {
    std::uint32_t x0, dx, y0, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {
    {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};

std::uint32_t countFrom(std::uint32_t size, std::uint32_t first, std::uint32_t step)
{
    return size > first ? (size - first + step - 1) / step : 0;
}

// False when IHDR describes no picture the game takes: a side of 0 or
// beyond kMaxPictureSide, a pair of colour type and bit depth that does not
// exist, or a method other than the only ones defined (compression 0,
// filter 0, interlace 0 or 1).
bool readHeader(const std::uint8_t* data, PictureData& picture)
{
    const std::uint32_t width = bigEndian32(data);
    const std::uint32_t height = bigEndian32(data + 4);
    const unsigned bits = bitsPerPixel(data[9], data[8]);
    if (width == 0 || width > kMaxPictureSide || height == 0 || height > kMaxPictureSide || bits == 0 ||
        data[10] != 0 || data[11] != 0 || data[12] > 1) {
        return false;
    }
    const auto addScanlines = [&](std::uint32_t w, std::uint32_t h) {
        if (w > 0 && h > 0) {
            picture.scanlines += h;
            picture.scanlineBytes += std::uint64_t{h} * (1 + (std::uint64_t{w} * bits + 7) / 8);
        }
    };
    if (data[12] == 0) {
        addScanlines(width, height);
    } else {
        for (const Pass& pass : kAdam7) {
            addScanlines(countFrom(width, pass.x0, pass.dx), countFrom(height, pass.y0, pass.dy));
        }
    }
    picture.pixelBytes = (std::uint64_t{width} * height * bits + 7) / 8;
    return true;
}

// The most IDAT bytes any encoder writes for these scanlines.
std::uint64_t mostIdatBytes(const PictureData& picture)
{
    return picture.scanlineBytes + (picture.scanlineBytes / 8) + (kIdatBytesPerRow * picture.scanlines) +
           kIdatSlackBytes;
}

// The picture's data inflated by zlib into a scratch buffer that is thrown
// away, chunk by chunk from the first IDAT on (the file's chunks are known
// to be whole): false once it makes more than maxBytes, the buffer being
// offered only one byte past them, or when zlib refuses the stream. zlib
// reads the header RFC 1950 gives (deflate, its check bits right, a window
// of at most 32 KB, no preset dictionary) and the blocks RFC 1951 gives, as
// the decoder's inflater does; a header that declares a smaller window
// still gets zlib's 32 KB. A stream that ends before the last row is not
// refused: what it lacks costs the decoder nothing. Nor is a wrong
// Adler-32, which costs nothing either: libpng refuses it itself, and
// SDL_image's built-in decoder does not read it.
bool inflatesToAtMost(const std::uint8_t* bytes, std::size_t idatAt, std::uint64_t maxBytes)
{
    // Allocated first: once inflateInit has succeeded, nothing may throw
    // before inflateEnd.
    std::vector<Bytef> scratch(kInflateScratchBytes);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    inflateValidate(&stream, 0);
    std::uint64_t made = 0;
    int result = Z_OK;
    for (std::size_t at = idatAt; result == Z_OK && made <= maxBytes && typeIs(bytes + at + 4, "IDAT");) {
        const std::uint32_t length = bigEndian32(bytes + at);
        stream.next_in = bytes + at + 8;
        stream.avail_in = length;
        at += kChunkFrameBytes + length;
        // With no output room left, zlib may still hold output for the
        // bits it has read: it is asked again until it has none.
        do {
            const auto room = static_cast<uInt>(std::min<std::uint64_t>(scratch.size(), maxBytes - made + 1));
            stream.next_out = scratch.data();
            stream.avail_out = room;
            result = inflate(&stream, Z_NO_FLUSH);
            made += room - stream.avail_out;
        } while (result == Z_OK && made <= maxBytes && (stream.avail_in > 0 || stream.avail_out == 0));
        // No progress without more input: the next chunk's bytes.
        result = result == Z_BUF_ERROR ? Z_OK : result;
    }
    inflateEnd(&stream);
    return made <= maxBytes && (result == Z_OK || result == Z_STREAM_END);
}

// One chunk's frame, known to lie whole inside the file with its CRC right.
struct Chunk {
    std::size_t at = 0;  // where its length begins
    std::uint32_t length = 0;
    const std::uint8_t* type = nullptr;
    const std::uint8_t* data = nullptr;
};

// The chunk at the offset, or false when it does not lie wholly inside the
// file, its length is 2^31 or more, its type is no four letters or its CRC
// is wrong.
bool readChunk(const std::uint8_t* bytes, std::size_t size, std::size_t at, Chunk& chunk)
{
    if (size - at < kChunkFrameBytes) {
        return false;
    }
    chunk.at = at;
    chunk.length = bigEndian32(bytes + at);
    if (chunk.length > kMaxChunkLength || size - at - kChunkFrameBytes < chunk.length) {
        return false;
    }
    chunk.type = bytes + at + 4;
    chunk.data = chunk.type + 4;
    return isChunkType(chunk.type) &&
           bigEndian32(chunk.data + chunk.length) == pngCrc32(chunk.type, 4 + std::size_t{chunk.length});
}

}  // namespace

bool isWholePng(const std::uint8_t* bytes, std::size_t size)
{
    if (size < kSignature.size() || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0) {
        return false;
    }
    // IHDR comes first, 13 bytes long.
    Chunk chunk;
    PictureData picture;
    if (!readChunk(bytes, size, kSignature.size(), chunk) || !typeIs(chunk.type, "IHDR") ||
        chunk.length != kIhdrLength || !readHeader(chunk.data, picture)) {
        return false;
    }
    std::uint64_t idatBytes = 0;
    std::size_t firstIdatAt = 0;
    bool idatEnded = false;
    for (std::size_t at = kSignature.size() + kChunkFrameBytes + kIhdrLength;;) {
        if (!readChunk(bytes, size, at, chunk) || typeIs(chunk.type, "IHDR")) {
            return false;
        }
        at += kChunkFrameBytes + chunk.length;
        if (typeIs(chunk.type, "IEND")) {
            break;
        }
        if (!typeIs(chunk.type, "IDAT")) {
            idatEnded = firstIdatAt != 0;
            continue;
        }
        // The IDAT chunks follow one another, within the most any encoder
        // writes.
        firstIdatAt = firstIdatAt == 0 ? chunk.at : firstIdatAt;
        idatBytes += chunk.length;
        if (idatEnded || idatBytes > mostIdatBytes(picture)) {
            return false;
        }
    }
    // IEND is empty and ends the file; the picture's data is at least what
    // deflate needs for its pixels, and inflates to no more than its
    // scanlines: the decoder would inflate all that follows the last row.
    if (chunk.length != 0 || chunk.at + kChunkFrameBytes != size || idatBytes == 0 ||
        idatBytes * kMaxDeflateRatio < picture.pixelBytes) {
        return false;
    }
    return inflatesToAtMost(bytes, firstIdatAt, picture.scanlineBytes);
}
