// The deflate size check against zlib's own encoder: every stream zlib
// writes, at every level and strategy, window and memory size, with and
// without flushes, split over pieces as IDAT chunks split it, is taken at
// the size it inflates to and refused one byte below it.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/files/deflate_size.h"
#include "support/made_files.h"

namespace {

// Keeps its own copy of each piece in a separate string, so a reader that runs past the end of one
// piece does not run on into the next. It can be read through once.
class Pieces final : public StreamPieces {
public:
    Pieces(const std::string& bytes, std::size_t pieceBytes)
    {
        // The piece size must not be zero, or this loop would never advance. The last piece may be
        // shorter: 10 bytes in pieces of 4 give 4, 4 and 2.
        for (std::size_t at = 0; at < bytes.size(); at += pieceBytes) {
            pieces_.push_back(bytes.substr(at, pieceBytes));
        }
    }
    // The pointers stay good as long as this object, since the vector no longer changes after
    // construction. At the end, begin and end are left untouched.
    bool next(const std::uint8_t*& begin, const std::uint8_t*& end) override
    {
        if (next_ == pieces_.size()) {
            return false;
        }
        begin = reinterpret_cast<const std::uint8_t*>(pieces_[next_].data());
        end = begin + pieces_[next_].size();
        ++next_;
        return true;
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

// Builds fresh pieces for each call, as a check uses them up, then calls the overload that takes
// the pieces.
bool inflatesToAtMost(const std::string& stream, std::size_t pieceBytes, std::uint64_t maxBytes)
{
    Pieces pieces(stream, pieceBytes);
    return inflatesToAtMost(pieces, maxBytes);
}

// The cases fill these by position, and the strategy comes before the window here, unlike in
// deflateInit2.
struct Encoder {
    const char* name;
    int level;
    int strategy;
    int windowBits;
    int memLevel;
    std::size_t flushEvery;  // 0: no flush until the end
};
std::ostream& operator<<(std::ostream& out, const Encoder& e) { return out << e.name; }

// An empty result means failure: even for no input, zlib writes a header, a block and a checksum.
std::string compressed(const std::string& bytes, const Encoder& e)
{
    z_stream z{};
    if (deflateInit2(&z, e.level, Z_DEFLATED, e.windowBits, e.memLevel, e.strategy) != Z_OK) {
        return {};
    }
    // deflateBound does not count the flushes, so an eighth is added: 125 bytes for every 1000
    // flushed.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64 + bytes.size() / 8, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    // Runs at least once, so that empty input still gets its Z_FINISH.
    do {
        const std::size_t piece = e.flushEvery == 0 ? bytes.size() - at : std::min(e.flushEvery, bytes.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        z.avail_in = static_cast<uInt>(piece);
        at += piece;
        // The offset has already moved past this piece, so the last one finishes the stream:
        // 150000 bytes by 1000 make 149 flushes and one finish.
        if (deflate(&z, at == bytes.size() ? Z_FINISH : Z_SYNC_FLUSH) == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return {};
        }
    } while (at < bytes.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What a picture's scanlines look like to an encoder: noise, few values,
// long runs, a smooth gradient, and nothing but zeros.
std::vector<std::pair<const char*, std::string>> inputs()
{
    std::string fewValues;
    std::string gradient;
    std::string runs;
    for (std::size_t i = 0; i < 150000; ++i) {
        fewValues += char((i * 2654435761U >> 13) & 3);
        gradient += char((i * i) >> 9);
        // Runs of 700 equal bytes, longer than deflate's longest match of 258.
        runs += char((i / 700) & 0xFF);
    }
    return {{"noise", garbage(150000)},
            {"fewValues", fewValues},
            {"gradient", gradient},
            {"runs", runs},
            {"zeros", std::string(300000, '\0')},
            {"oneByte", std::string(1, 'x')},
            {"nothing", std::string()}};
}

class DeflateSize : public testing::TestWithParam<Encoder> {};

TEST_P(DeflateSize, TakesEveryStreamZlibWritesAtItsSizeAndNotBelow)
{
    for (const auto& [name, bytes] : inputs()) {
        SCOPED_TRACE(name);
        const std::string stream = compressed(bytes, GetParam());
        ASSERT_FALSE(stream.empty());
        // One-byte pieces split every code that crosses a byte boundary; the last size gives the
        // stream whole.
        for (std::size_t pieceBytes : {std::size_t{1}, std::size_t{8192}, stream.size()}) {
            SCOPED_TRACE(pieceBytes);
            EXPECT_TRUE(inflatesToAtMost(stream, pieceBytes, bytes.size()));
            // For empty input, one less would wrap round to the largest size, which any stream
            // here fits.
            if (!bytes.empty()) {
                EXPECT_FALSE(inflatesToAtMost(stream, pieceBytes, bytes.size() - 1));
            }
        }
    }
}

// Between them the strategies give streams without matches, with matches at distance one only, and
// with fixed codes only; level 0 gives stored blocks.
INSTANTIATE_TEST_SUITE_P(
    Files, DeflateSize,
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

}  // namespace
