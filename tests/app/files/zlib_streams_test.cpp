// The picture check on zlib's own encoder: every stream zlib writes, at
// every level and strategy, window and memory size, with and without
// flushes, split over IDAT chunks of one byte, 8 KB or one chunk, is taken
// as the data of a picture whose scanlines it inflates to, and refused when
// it inflates to one byte more.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/files/png_check.h"
#include "support/made_files.h"

namespace {

struct Encoder {
    const char* name;
    int level;
    int strategy;
    int windowBits;
    int memLevel;
    std::size_t flushEvery;  // 0: no flush until the end
};
std::ostream& operator<<(std::ostream& out, const Encoder& e) { return out << e.name; }

std::string compressed(const std::string& bytes, const Encoder& e)
{
    z_stream z{};
    if (deflateInit2(&z, e.level, Z_DEFLATED, e.windowBits, e.memLevel, e.strategy) != Z_OK) {
        return {};
    }
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64 + bytes.size() / 8, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    do {
        const std::size_t piece = e.flushEvery == 0 ? bytes.size() - at : std::min(e.flushEvery, bytes.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        z.avail_in = static_cast<uInt>(piece);
        at += piece;
        if (deflate(&z, at == bytes.size() ? Z_FINISH : Z_SYNC_FLUSH) == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return {};
        }
    } while (at < bytes.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A grey picture, one byte a pixel, of width x height, whose IDAT chunks
// hold the stream in pieces of the given size.
bool checkTakes(std::uint32_t width, std::uint32_t height, const std::string& stream, std::size_t pieceBytes)
{
    std::string png = kPngSignature + pngChunk("IHDR", pngHeader(width, height, 8, 0));
    for (std::size_t at = 0; at < stream.size(); at += pieceBytes) {
        png += pngChunk("IDAT", stream.substr(at, pieceBytes));
    }
    png += pngChunk("IEND", "");
    return isWholePng(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
}

// What a picture's scanlines look like to an encoder: noise, few values,
// long runs, a smooth gradient, nothing but zeros, and the smallest
// picture's two bytes; each as the rows of a picture of that many bytes.
struct Scanlines {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::string bytes;
};

std::vector<Scanlines> inputs()
{
    std::string fewValues;
    std::string gradient;
    std::string runs;
    for (std::size_t i = 0; i < 150000; ++i) {
        fewValues += char((i * 2654435761U >> 13) & 3);
        gradient += char((i * i) >> 9);
        runs += char((i / 700) & 0xFF);
    }
    return {{"noise", 1499, 100, garbage(150000)},
            {"fewValues", 1499, 100, fewValues},
            {"gradient", 1499, 100, gradient},
            {"runs", 1499, 100, runs},
            {"zeros", 1499, 200, std::string(300000, '\0')},
            {"onePixel", 1, 1, std::string("\0x", 2)}};
}

class ZlibStreams : public testing::TestWithParam<Encoder> {};

TEST_P(ZlibStreams, TakesEveryStreamZlibWritesForItsScanlinesAndNotOneByteMore)
{
    for (const auto& [name, width, height, bytes] : inputs()) {
        SCOPED_TRACE(name);
        ASSERT_EQ(bytes.size(), std::size_t{height} * (width + 1));
        const std::string stream = compressed(bytes, GetParam());
        const std::string oneByteMore = compressed(bytes + '\0', GetParam());
        ASSERT_FALSE(stream.empty());
        ASSERT_FALSE(oneByteMore.empty());
        for (std::size_t pieceBytes : {std::size_t{1}, std::size_t{8192}, stream.size()}) {
            SCOPED_TRACE(pieceBytes);
            EXPECT_TRUE(checkTakes(width, height, stream, pieceBytes));
            EXPECT_FALSE(checkTakes(width, height, oneByteMore, pieceBytes));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ZlibStreams,
    testing::Values(Encoder{"Level0Stored", 0, Z_DEFAULT_STRATEGY, 15, 8, 0},
                    Encoder{"Level1", 1, Z_DEFAULT_STRATEGY, 15, 8, 0},
                    Encoder{"Level6", 6, Z_DEFAULT_STRATEGY, 15, 8, 0},
                    Encoder{"Level9", 9, Z_DEFAULT_STRATEGY, 15, 9, 0},
                    Encoder{"Level9SmallestWindowAndMemory", 9, Z_DEFAULT_STRATEGY, 9, 1, 0},
                    Encoder{"Filtered", 6, Z_FILTERED, 15, 8, 0},
                    Encoder{"HuffmanOnly", 6, Z_HUFFMAN_ONLY, 15, 8, 0},
                    Encoder{"RunLengths", 6, Z_RLE, 15, 8, 0},
                    Encoder{"FixedCodesOnly", 6, Z_FIXED, 15, 8, 0},
                    Encoder{"FlushedEvery1000Bytes", 6, Z_DEFAULT_STRATEGY, 15, 8, 1000},
                    Encoder{"StoredFlushedEvery1000Bytes", 0, Z_DEFAULT_STRATEGY, 15, 8, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// A header that declares a 1 KB window over matches that reach 1,515 bytes
// back breaks RFC 1950; zlib inflates it with the 32 KB window it keeps
// whatever the header says, and the check takes it, however the stream is
// split over IDAT chunks. (libpng, which inflates a row at a time within
// the declared window, refuses it.) The picture is 20 rows of 100 grey
// pixels, the last 5 the first 5 again.
TEST(ZlibStreamHeader, TakesMatchesReachingPastTheWindowTheHeaderDeclares)
{
    std::string scanlines;
    for (int row = 0; row < 15; ++row) {
        scanlines += '\0' + garbage(100 + row).substr(static_cast<std::size_t>(row));
    }
    scanlines += scanlines.substr(0, 5 * 101);
    std::string stream = compressed(scanlines, Encoder{"Level9", 9, Z_DEFAULT_STRATEGY, 15, 9, 0});
    ASSERT_LT(stream.size(), 1600U) << "no match reached back 1,515 bytes";
    // CINFO 2 (a window of 2^10 bytes), and the check bits that make the
    // two bytes a multiple of 31.
    stream[0] = '\x28';
    stream[1] = '\x15';
    for (std::size_t pieceBytes : {std::size_t{1}, stream.size()}) {
        SCOPED_TRACE(pieceBytes);
        EXPECT_TRUE(checkTakes(100, 20, stream, pieceBytes));
    }
}

}  // namespace
