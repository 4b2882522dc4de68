// The picture and sound loaders in this process: the structure checks on
// tables of damaged files, each named after what it breaks; the same
// pictures as the image library's general loader gives; other formats
// refused; and the file size caps.
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/files/load_picture.h"
#include "app/files/load_sound.h"
#include "app/files/png_check.h"
#include "app/files/png_extras.h"
#include "app/files/wave_check.h"
#include "support/broken_zlib.h"
#include "support/headless.h"
#include "support/made_files.h"
#include "support/scratch_dir.h"

namespace {

using Bytes = std::function<std::string()>;

struct CheckCase {
    const char* name;
    Bytes bytes;
    bool whole;  // what the check must say
};
std::ostream& operator<<(std::ostream& out, const CheckCase& c) { return out << c.name; }

const auto* asBytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A small valid picture, and the offsets of its parts: signature (8), IHDR
// (12 + 13), IDAT, IEND (12).
std::string smallPng() { return pngPicture(3, 2, 8, 2, true); }
constexpr std::size_t kIhdrAt = 8;
constexpr std::size_t kIdatAt = kIhdrAt + 12 + 13;

std::string replaced(std::string bytes, std::size_t at, const std::string& with)
{
    return bytes.replace(at, with.size(), with);
}

std::string flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

// The small picture with its IHDR data replaced, the CRC made right again.
std::string withHeader(const std::string& header)
{
    std::string png = smallPng();
    return png.replace(kIhdrAt, 12 + 13, pngChunk("IHDR", header));
}

std::string beforeIend(const std::string& chunk)
{
    std::string png = smallPng();
    return png.insert(png.size() - 12, chunk);
}

// A small picture of 1 x 1 grey pixel whose IDAT chunks hold the given
// data, each given piece a chunk of its own.
std::string oneGreyPixelWithIdat(const std::vector<std::string>& pieces)
{
    std::string png = kPngSignature + pngChunk("IHDR", pngHeader(1, 1, 8, 0));
    for (const std::string& piece : pieces) {
        png += pngChunk("IDAT", piece);
    }
    return png + pngChunk("IEND", "");
}

// The most IDAT bytes the check takes for one grey pixel: its scanline (a
// filter byte and the pixel), an eighth of that (none), 8 for its row and
// the 1 KB any picture may have besides.
constexpr std::size_t kOneGreyPixelIdatCap = 2 + 8 + 1024;

// A zlib stream of one empty block and no more, 8 bytes: the zlib header,
// the block's 10 bits, the checksum.
const std::string kEmptyZlib("\x78\x01\x03\x00\x00\x00\x00\x01", 8);

// A grey picture of 1032 x 8 pixels, one byte each: deflate needs at least
// 8 bytes for them. The data is the start of an empty stream, which the
// check takes whole or cut short.
std::string atTheDeflateFloor(std::size_t idatBytes)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(1032, 8, 8, 0)) +
           pngChunk("IDAT", kEmptyZlib.substr(0, idatBytes)) + pngChunk("IEND", "");
}

// One grey pixel's data as an empty stream followed by bytes the decoder
// never inflates, so many in all.
std::string emptyStreamOf(std::size_t bytes) { return kEmptyZlib + garbage(bytes - kEmptyZlib.size()); }

// A grey picture of width x height, one byte a pixel, whose data is an
// empty stream followed by bytes the decoder never inflates, so many in all.
std::string greyPictureWithEmptyStreamOf(std::uint32_t width, std::uint32_t height, std::size_t bytes)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(width, height, 8, 0)) + pngChunk("IDAT", emptyStreamOf(bytes)) +
           pngChunk("IEND", "");
}

// The chunk at the given offset claims one byte more than what is left of
// the file after its length, type and CRC.
std::string claimingOneByteMoreThanIsLeft(std::string png, std::size_t at)
{
    return replaced(png, at, bigEndian32(static_cast<std::uint32_t>(png.size() - at - 12 + 1)));
}

std::vector<CheckCase> pngCheckCases()
{
    const std::string iend = pngChunk("IEND", "");
    const std::string data = pngChunk("IDAT", storedZlib(std::string(3, '\0')));
    return {
        {"TheFigure", [] { return readAsset("soda_plimbor.png"); }, true},
        {"TheBackground", [] { return readAsset("jungle.png"); }, true},
        {"SmallRgb", smallPng, true},
        {"AtTheSideCap", [] { return pngPicture(8192, 1); }, true},
        {"AnAncillaryChunkBeforeIend", [] { return beforeIend(pngChunk("tEXt", "a\0b")); }, true},
        {"Empty", [] { return std::string(); }, false},
        {"SignatureOnly", [] { return kPngSignature; }, false},
        {"SignatureWrong", [] { return flipped(smallPng(), 1); }, false},
        {"CutInAChunkFrame", [] { return smallPng().substr(0, kIdatAt + 6); }, false},
        {"CutInAChunksData", [] { return smallPng().substr(0, kIdatAt + 20); }, false},
        {"CutBeforeIend", [] { const std::string p = smallPng(); return p.substr(0, p.size() - 12); }, false},
        {"ChunkLengthRunsPastTheEnd",
         [] { return replaced(smallPng(), kIdatAt, bigEndian32(0x00100000)); }, false},
        {"ChunkLengthOver2To31", [] { return replaced(smallPng(), kIdatAt, bigEndian32(0x80000010)); }, false},
        {"IhdrCrcWrong", [] { return flipped(smallPng(), kIhdrAt + 8 + 13); }, false},
        {"IdatCrcWrong", [] { const std::string p = smallPng(); return flipped(p, p.size() - 12 - 1); }, false},
        {"IdatDataChangedUnderItsCrc", [] { return flipped(smallPng(), kIdatAt + 8 + 8); }, false},
        {"ChunkTypeNotLetters", [] { return beforeIend(pngChunk("tE1t", "")); }, false},
        {"IhdrNotFirst",
         [=] { const std::string p = smallPng(); return p.substr(0, 8) + pngChunk("tEXt", "a") + p.substr(8); },
         false},
        {"IhdrTwice", [] { return beforeIend(pngChunk("IHDR", pngHeader(3, 2, 8, 2))); }, false},
        {"IhdrTooLong", [] { return withHeader(pngHeader(3, 2, 8, 2) + '\0'); }, false},
        {"WidthZero", [] { return withHeader(pngHeader(0, 2, 8, 2)); }, false},
        {"HeightZero", [] { return withHeader(pngHeader(3, 0, 8, 2)); }, false},
        {"WidthOverTheSideCap", [] { return pngPicture(8193, 1); }, false},
        {"HeightOverTheSideCap", [] { return pngPicture(1, 8193); }, false},
        // Data for exactly the scanlines the header would describe, so that
        // only the rule on colour type and bit depth refuses it.
        {"BitDepthColourTypePairThatDoesNotExist", [] { return pngPicture(3, 2, 4, 2, true); }, false},
        {"ColourTypeThatDoesNotExist", [] { return withHeader(pngHeader(3, 2, 8, 5)); }, false},
        {"CompressionMethodUnknown",
         [] { std::string h = pngHeader(3, 2, 8, 2); h[10] = 1; return withHeader(h); }, false},
        {"FilterMethodUnknown", [] { std::string h = pngHeader(3, 2, 8, 2); h[11] = 1; return withHeader(h); },
         false},
        {"InterlaceMethodUnknown", [] { return withHeader(pngHeader(3, 2, 8, 2, 2)); }, false},
        {"NoIdat", [=] { return kPngSignature + pngChunk("IHDR", pngHeader(3, 2, 8, 2)) + iend; }, false},
        {"IendNotEmpty",
         [=] { const std::string p = smallPng(); return p.substr(0, p.size() - 12) + pngChunk("IEND", "x"); },
         false},
        {"BytesAfterIend", [] { return smallPng() + "x"; }, false},
        {"APictureAfterIend", [] { return smallPng() + smallPng().substr(8); }, false},
        {"TooLittleDataForItsPixels", [] { return pngClaiming(8192, 8192); }, false},
        {"Palette16BitDoesNotExist",
         [] { return pngPicture(3, 2, 16, 3, true, pngChunk("PLTE", garbage(12))); }, false},
        {"ChunkLengthOneByteMoreThanIsLeft", [] { return claimingOneByteMoreThanIsLeft(smallPng(), kIdatAt); },
         false},
        {"IendLengthOneByteMoreThanIsLeft",
         [] { const std::string p = smallPng(); return claimingOneByteMoreThanIsLeft(p, p.size() - 12); }, false},
        {"IdatExactlyAtTheDeflateFloor", [] { return atTheDeflateFloor(8); }, true},
        {"IdatOneByteUnderTheDeflateFloor", [] { return atTheDeflateFloor(7); }, false},
        {"MaximallyCompressedAtTheSideCap",
         [] {
             return kPngSignature + pngChunk("IHDR", pngHeader(8192, 8192, 8, 0)) +
                    pngChunk("IDAT", deflatedZeros(std::size_t{8192} * 8193)) + pngChunk("IEND", "");
         },
         true},
        {"StoredDeflateAtTheSideCap", [] { return pngPicture(8192, 64, 8, 6, true); }, true},
        {"StoredDeflateInterlaced",
         [] {
             // Adam7 sends 19 scanlines for these 9 rows, each with its filter byte.
             const std::string h = pngHeader(9, 9, 8, 6, 1);
             return kPngSignature + pngChunk("IHDR", h) + pngChunk("IDAT", storedZlib(garbage(19 + 9 * 9 * 4))) +
                    pngChunk("IEND", "");
         },
         true},
        {"IdatAtItsCap", [] { return oneGreyPixelWithIdat({emptyStreamOf(kOneGreyPixelIdatCap)}); }, true},
        {"IdatOneByteOverItsCap", [] { return oneGreyPixelWithIdat({emptyStreamOf(kOneGreyPixelIdatCap + 1)}); },
         false},
        // 10 rows of 1000 grey pixels: 10,010 bytes of scanlines, an eighth
        // of them (1,251), 8 a row and 1 KB.
        {"IdatAtItsCapForTenLongRows", [] { return greyPictureWithEmptyStreamOf(1000, 10, 12365); }, true},
        {"IdatOneByteOverItsCapForTenLongRows", [] { return greyPictureWithEmptyStreamOf(1000, 10, 12366); },
         false},
        {"IdatOverItsCapInTwoChunks",
         [] {
             const std::string data = emptyStreamOf(kOneGreyPixelIdatCap + 1);
             return oneGreyPixelWithIdat({data.substr(0, 600), data.substr(600)});
         },
         false},
        // The data inflates to at most the scanlines: a grey pixel's are 2 bytes.
        {"DataInflatingToItsScanlines", [] { return oneGreyPixelWithIdat({deflatedZeros(2)}); }, true},
        {"DataInflatingOneByteOverItsScanlines", [] { return oneGreyPixelWithIdat({deflatedZeros(3)}); }, false},
        {"DataInflatingOverItsScanlinesSplitOverChunks",
         [] {
             const std::string data = deflatedZeros(3);
             return oneGreyPixelWithIdat({data.substr(0, 3), data.substr(3, 2), data.substr(5)});
         },
         false},
        // An empty IDAT chunk gives zlib nothing to read, which it answers
        // as a call that made no progress; the stream goes on in the next.
        {"DataWithEmptyIdatChunksAmongIt",
         [] {
             const std::string data = deflatedZeros(2);
             return oneGreyPixelWithIdat({"", data.substr(0, 3), "", "", data.substr(3)});
         },
         true},
        {"DeflatedZerosAfterTheRowsWithinTheIdatCap",
         [] {
             return kPngSignature + pngChunk("IHDR", pngHeader(512, 512, 8, 6)) +
                    pngChunk("IDAT", deflatedZeros(std::size_t{1100} * 1000 * 1032)) + pngChunk("IEND", "");
         },
         false},
        {"DataCutShort", [] { return oneGreyPixelWithIdat({deflatedZeros(2).substr(0, 5)}); }, true},
        {"IdatChunksApart",
         [] {
             const std::string data = storedZlib(std::string(2, '\0'));
             return kPngSignature + pngChunk("IHDR", pngHeader(1, 1)) + pngChunk("IDAT", data.substr(0, 4)) +
                    pngChunk("tEXt", std::string("a\0b", 3)) + pngChunk("IDAT", data.substr(4)) + pngChunk("IEND", "");
         },
         false},
        {"OnePixelWithAMegabyteOfDeflatedZeros",
         [] { return oneGreyPixelWithIdat({deflatedZeros(std::size_t{1000} * 1000 * 1000)}); }, false},
        {"CompressedTextAndProfile",
         [] { return beforeIend(ztxtChunk(7'900'000) + itxtChunk(7'900'000) + iccpChunk(100'000)); }, true},
    };
}

// The bytes of a file and nothing after them: they end where readable
// memory ends (an unreadable page follows), so that a check reading one
// byte past the end crashes at once, with or without the sanitizers.
class FileInMemory {
public:
    explicit FileInMemory(const std::string& bytes) : size_(bytes.size())
    {
#ifdef _WIN32
        exact_ = std::make_unique<std::uint8_t[]>(size_);
        data_ = exact_.get();
#else
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        mappedBytes_ = (size_ + page - 1) / page * page + page;
        mapped_ = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped_ == MAP_FAILED || mprotect(static_cast<char*>(mapped_) + mappedBytes_ - page, page, PROT_NONE) != 0) {
            throw std::runtime_error("no memory for the file");
        }
        data_ = static_cast<std::uint8_t*>(mapped_) + (mappedBytes_ - page - size_);
#endif
        std::memcpy(data_, bytes.data(), size_);
    }
    ~FileInMemory()
    {
#ifndef _WIN32
        munmap(mapped_, mappedBytes_);
#endif
    }
    FileInMemory(const FileInMemory&) = delete;
    FileInMemory& operator=(const FileInMemory&) = delete;
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::uint8_t* data_ = nullptr;
#ifdef _WIN32
    std::unique_ptr<std::uint8_t[]> exact_;
#else
    void* mapped_ = nullptr;
    std::size_t mappedBytes_ = 0;
#endif
};

class PngCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(PngCheck, TakesOnlyAWholeSoundPng)
{
    const FileInMemory file(GetParam().bytes());
    EXPECT_EQ(isWholePng(file.data(), file.size()), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(Files, PngCheck, testing::ValuesIn(pngCheckCases()),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Which of Adam7's seven passes sends each pixel of an 8 x 8 tile of the
// picture, as the PNG format draws it.
constexpr std::array<std::array<int, 8>, 8> kAdam7Tile = {{{1, 6, 4, 6, 2, 6, 4, 6},
                                                           {7, 7, 7, 7, 7, 7, 7, 7},
                                                           {5, 6, 5, 6, 5, 6, 5, 6},
                                                           {7, 7, 7, 7, 7, 7, 7, 7},
                                                           {3, 6, 4, 6, 3, 6, 4, 6},
                                                           {7, 7, 7, 7, 7, 7, 7, 7},
                                                           {5, 6, 5, 6, 5, 6, 5, 6},
                                                           {7, 7, 7, 7, 7, 7, 7, 7}}};

struct Scanlines {
    std::uint64_t bytes = 0;
    std::uint64_t rows = 0;
};

// The scanlines of a picture, counted pixel by pixel: each row of each pass
// that holds a pixel is a filter byte and its pixels.
Scanlines scanlinesOf(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel, bool interlaced)
{
    Scanlines lines;
    for (int pass = 1; pass <= (interlaced ? 7 : 1); ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint64_t pixels = 0;
            for (std::uint32_t x = 0; x < width; ++x) {
                pixels += !interlaced || kAdam7Tile[y % 8][x % 8] == pass ? 1 : 0;
            }
            lines.rows += pixels > 0 ? 1 : 0;
            lines.bytes += pixels > 0 ? 1 + (pixels * bitsPerPixel + 7) / 8 : 0;
        }
    }
    return lines;
}

std::string pictureOf(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                            bool interlaced, const std::string& stream)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(width, height, bitDepth, colourType, interlaced ? 1 : 0)) +
           pngChunk("IDAT", stream) + pngChunk("IEND", "");
}

bool checkTakes(const std::string& png) { return isWholePng(asBytes(png), png.size()); }

// For pictures of every side from 1 to 17 pixels, plain and interlaced, at
// 1 and at 32 bits a pixel: data that inflates to the scanlines is taken,
// one byte more is refused; IDAT of the most bytes any encoder writes for
// them (the scanlines' bytes, an eighth more, 8 a row and 1 KB) is taken,
// one byte more is refused.
TEST(PngCheckBounds, TakesTheScanlinesOfEachInterlacePassAndTheIdatCapAndNotOneByteMore)
{
    struct Format {
        std::uint8_t bitDepth, colourType;
        unsigned bitsPerPixel;
    };
    for (const Format format : {Format{1, 0, 1}, Format{8, 6, 32}}) {
        for (const bool interlaced : {false, true}) {
            for (std::uint32_t width = 1; width <= 17; ++width) {
                for (std::uint32_t height = 1; height <= 17; ++height) {
                    SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << format.bitsPerPixel
                                                    << " bits" << (interlaced ? ", interlaced" : ""));
                    const Scanlines lines = scanlinesOf(width, height, format.bitsPerPixel, interlaced);
                    const auto picture = [&](const std::string& stream) {
                        return pictureOf(width, height, format.bitDepth, format.colourType, interlaced, stream);
                    };
                    EXPECT_TRUE(checkTakes(picture(storedZlib(garbage(lines.bytes)))));
                    EXPECT_FALSE(checkTakes(picture(storedZlib(garbage(lines.bytes + 1)))));
                    const std::uint64_t cap = lines.bytes + lines.bytes / 8 + 8 * lines.rows + 1024;
                    EXPECT_TRUE(checkTakes(picture(emptyStreamOf(cap))));
                    EXPECT_FALSE(checkTakes(picture(emptyStreamOf(cap + 1))));
                }
            }
        }
    }
}

// Around whole multiples of the 64 KB that the check inflates into at a
// time: rows of 256 bytes, deflated zeros to the last scanline byte and one
// past it, the latter also cut short before its checksum, so that zlib has
// read all of it while it still holds output.
TEST(PngCheckBounds, CountsEveryByteAcrossItsInflatingBuffer)
{
    for (const std::uint32_t height : {255U, 256U, 257U, 512U, 1024U}) {
        SCOPED_TRACE(height);
        const std::size_t scanlines = std::size_t{256} * height;
        const std::string oneByteOver = deflatedZeros(scanlines + 1);
        EXPECT_TRUE(checkTakes(pictureOf(255, height, 8, 0, false, deflatedZeros(scanlines))));
        EXPECT_FALSE(checkTakes(pictureOf(255, height, 8, 0, false, oneByteOver)));
        EXPECT_FALSE(checkTakes(pictureOf(255, height, 8, 0, false, oneByteOver.substr(0, oneByteOver.size() - 4))));
    }
}

// A chunk of exactly 2^31 bytes, whole inside the file and with its CRC
// right, before IEND: only the rule on a chunk's length refuses it. The
// file is 2 GiB of address space that is never written, so it costs no
// memory; a machine whose address space has no room for it skips the case.
TEST(PngCheckOfAHugeChunk, RefusesAChunkOf2To31BytesThatLiesWholeInTheFile)
{
    constexpr std::uint64_t kLength = std::uint64_t{1} << 31;
    // The CRC of the chunk's type and 2^31 zero bytes, made without them.
    ASSERT_EQ(crc32WithZerosAfter(crc32("paDd"), 1000), crc32("paDd" + std::string(1000, '\0')));
    const std::uint32_t crc = crc32WithZerosAfter(crc32("paDd"), kLength);
    const std::string png = smallPng();
    const std::string head = png.substr(0, png.size() - 12) + bigEndian32(0x80000000) + "paDd";
    const std::string tail = bigEndian32(crc) + pngChunk("IEND", "");
    const std::uint64_t size = head.size() + kLength + tail.size();
    if (size > std::numeric_limits<std::size_t>::max()) {
        GTEST_SKIP() << "a file of over 2 GiB is beyond this machine's size_t";
    }
    void* file = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (file == MAP_FAILED) {
        GTEST_SKIP() << "no room for 2 GiB of address space";
    }
    auto* bytes = static_cast<std::uint8_t*>(file);
    std::memcpy(bytes, head.data(), head.size());
    std::memcpy(bytes + head.size() + kLength, tail.data(), tail.size());
    EXPECT_FALSE(isWholePng(bytes, static_cast<std::size_t>(size)));
    munmap(file, static_cast<std::size_t>(size));
}
#endif

// What the decoder sees of a whole PNG: the compressed text and the colour
// profile left out, everything else as it was, in its order.
struct ExtrasCase {
    const char* name;
    Bytes bytes;
    Bytes decoderSees;
};
std::ostream& operator<<(std::ostream& out, const ExtrasCase& c) { return out << c.name; }

std::vector<ExtrasCase> extrasCases()
{
    const std::string text = pngChunk("tEXt", std::string("Software\0a painter", 18));
    const std::string gamma = pngChunk("gAMA", bigEndian32(45455));
    const std::string srgb = pngChunk("sRGB", std::string(1, '\0'));
    const std::string physical = pngChunk("pHYs", bigEndian32(2835) + bigEndian32(2835) + '\1');
    const std::string profile = iccpChunk(3000);
    return {
        {"NoneToLeaveOut", smallPng, smallPng},
        {"UncompressedExtrasKept", [=] { return beforeIend(text + gamma + srgb + physical); },
         [=] { return beforeIend(text + gamma + srgb + physical); }},
        {"CompressedTextLeftOut", [=] { return beforeIend(ztxtChunk(100) + text + itxtChunk(100)); },
         [=] { return beforeIend(text); }},
        {"ProfileLeftOutBeforeTheData",
         [=] {
             const std::string p = smallPng();
             return p.substr(0, kIdatAt) + profile + physical + p.substr(kIdatAt);
         },
         [=] {
             const std::string p = smallPng();
             return p.substr(0, kIdatAt) + physical + p.substr(kIdatAt);
         }},
        {"AHundredTextBombs",
         [] {
             std::string bombs;
             for (int i = 0; i < 100; ++i) {
                 bombs += ztxtChunk(7'900'000);
             }
             return beforeIend(bombs);
         },
         smallPng},
    };
}

class PngExtras : public testing::TestWithParam<ExtrasCase> {};

TEST_P(PngExtras, LeavesOutOnlyTheCompressedTextAndTheProfile)
{
    const std::string bytes = GetParam().bytes();
    ASSERT_TRUE(isWholePng(asBytes(bytes), bytes.size())) << "the case is no whole PNG";
    std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
    dropCompressedExtras(png);
    const std::string expected = GetParam().decoderSees();
    EXPECT_EQ(std::string(png.begin(), png.end()), expected);
    EXPECT_TRUE(isWholePng(png.data(), png.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, PngExtras, testing::ValuesIn(extrasCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::string monoSamples(std::size_t count) { return garbage(count * 2); }

std::string withRiffLength(std::string wave, std::uint32_t length) { return replaced(wave, 4, littleEndian32(length)); }

// A wave file whose data chunk claims the given bytes more than the RIFF
// chunk holds, followed by that many bytes more than the RIFF chunk.
std::string dataRunningPastTheRiffChunk(const std::string& format, std::uint32_t over)
{
    const std::string samples = monoSamples(50);
    const std::string wave = riffWave(format + "data" + littleEndian32(100 + over) + samples);
    return wave + garbage(16);
}

// A format chunk with every field given: the encoding's tag, channels,
// rate, block size, bits a sample and what follows the base fields.
std::string formatChunk(std::uint32_t tag, std::uint32_t channels, std::uint32_t rateHz, std::uint32_t blockAlign,
                        std::uint32_t bitsPerSample, const std::string& extension = "")
{
    return riffChunk("fmt ", littleEndian16(tag) + littleEndian16(channels) + littleEndian32(rateHz) +
                                 littleEndian32(rateHz * blockAlign) + littleEndian16(blockAlign) +
                                 littleEndian16(bitsPerSample) + extension);
}

// The extension of an ADPCM format chunk: its size, then the frames a block.
std::string framesPerBlock(std::uint32_t frames) { return littleEndian16(2) + littleEndian16(frames); }

// The extension of an MS ADPCM format chunk: its size, the frames a block,
// then the seven standard coefficient pairs.
std::string msAdpcmExtension(std::uint32_t frames)
{
    std::string extension = littleEndian16(32) + littleEndian16(frames) + littleEndian16(7);
    for (const int coefficient : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
        extension += littleEndian16(static_cast<std::uint32_t>(coefficient) & 0xFFFFU);
    }
    return extension;
}

// The extensible format's extension, for 16-bit samples of the encoding
// whose tag begins the GUID.
std::string extensibleOf(std::uint32_t tag)
{
    return littleEndian16(22) + littleEndian16(16) + littleEndian32(0) + littleEndian16(tag) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

std::vector<CheckCase> waveCheckCases()
{
    const std::string format = riffChunk("fmt ", waveFormat(44100, 1));
    const std::string samples = riffChunk("data", monoSamples(100));
    // IMA ADPCM as encoders write it: 256-byte blocks of 505 frames each.
    const std::string imaAdpcm = formatChunk(0x11, 1, 8000, 256, 4, framesPerBlock(505));
    return {
        {"TheCatchSound", [] { return readAsset("monkey.wav"); }, true},
        {"Mono8000Hz", [=] { return riffWave(riffChunk("fmt ", waveFormat(8000, 1)) + samples); }, true},
        {"Stereo192000Hz",
         [] { return riffWave(riffChunk("fmt ", waveFormat(192000, 2)) + riffChunk("data", monoSamples(2 * 192))); },
         true},
        {"ChunksAfterTheData", [=] { return riffWave(format + samples + riffChunk("LIST", "INFOabc")); }, true},
        {"OddChunkPaddedBeforeTheFormat", [=] { return riffWave(riffChunk("junk", "abc") + format + samples); },
         true},
        {"Empty", [] { return std::string(); }, false},
        {"HeaderOnly", [] { return riffWave(""); }, false},
        {"NotRiff", [=] { return replaced(riffWave(format + samples), 0, "RIFX"); }, false},
        {"RiffButNotWave", [=] { return replaced(riffWave(format + samples), 8, "AVI "); }, false},
        {"AVocSound", [] { return std::string("Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11", 26); }, false},
        {"RiffLengthRunsPastTheEnd",
         [=] { const std::string w = riffWave(format + samples); return withRiffLength(w, w.size()); }, false},
        {"RiffLengthUnder4", [=] { return withRiffLength(riffWave(format + samples), 3); }, false},
        {"DataLengthRunsPastTheEnd",
         [=] { return riffWave(format + "data" + littleEndian32(0x7FFFFFF0) + monoSamples(10)); }, false},
        {"FormatLengthRunsPastTheEnd", [=] { return riffWave("fmt " + littleEndian32(1000) + "abcd"); }, false},
        {"CutInTheData",
         [=] { const std::string w = riffWave(format + samples); return w.substr(0, w.size() - 10); }, false},
        {"DataBeforeTheFormat", [=] { return riffWave(samples + format); }, false},
        {"NoFormat", [=] { return riffWave(samples); }, false},
        {"NoData", [=] { return riffWave(format); }, false},
        {"TwoFormats", [=] { return riffWave(format + format + samples); }, false},
        {"FormatTooShort", [=] { return riffWave(riffChunk("fmt ", waveFormat(44100, 1).substr(0, 14)) + samples); },
         false},
        {"NoChannels", [=] { return riffWave(riffChunk("fmt ", waveFormat(44100, 0)) + samples); }, false},
        {"RateBelow8000Hz", [=] { return riffWave(riffChunk("fmt ", waveFormat(7999, 1)) + samples); }, false},
        {"RateZero", [=] { return riffWave(riffChunk("fmt ", waveFormat(0, 1)) + samples); }, false},
        {"RateAbove192000Hz", [=] { return riffWave(riffChunk("fmt ", waveFormat(192001, 1)) + samples); }, false},
        // The file goes on after the RIFF chunk, which a chunk must not.
        {"DataRunsOneBytePastTheRiffChunk", [=] { return dataRunningPastTheRiffChunk(format, 1); }, false},
        {"DataRunsEightBytesPastTheRiffChunk", [=] { return dataRunningPastTheRiffChunk(format, 8); }, false},
        {"DataEndsWithTheRiffChunkBeforeTheFileEnds", [=] { return dataRunningPastTheRiffChunk(format, 0); }, true},
        // The data must hold a sound: the mixer breaks on one that comes
        // out of its resampling empty.
        {"EmptyDataAt22050Hz", [] { return riffWave(riffChunk("fmt ", waveFormat(22050, 1)) + riffChunk("data", "")); },
         false},
        {"EmptyDataAtTheDeviceRate",
         [] { return riffWave(riffChunk("fmt ", waveFormat(44100, 2)) + riffChunk("data", "")); }, false},
        {"DataShorterThanOneFrame",
         [] { return riffWave(riffChunk("fmt ", waveFormat(22050, 2)) + riffChunk("data", "abc")); }, false},
        {"JustUnderAMillisecondAt192000Hz",
         [] { return riffWave(riffChunk("fmt ", waveFormat(192000, 1)) + riffChunk("data", monoSamples(191))); },
         false},
        {"AMillisecondAt192000Hz",
         [] { return riffWave(riffChunk("fmt ", waveFormat(192000, 1)) + riffChunk("data", monoSamples(192))); },
         true},
        {"BlockSmallerThanAFrame",
         [] { return riffWave(formatChunk(1, 2, 22050, 1, 16) + riffChunk("data", monoSamples(30))); }, false},
        {"FloatSamples", [] { return riffWave(formatChunk(3, 1, 22050, 4, 32) + riffChunk("data", garbage(400))); },
         true},
        {"AnEncodingTheMixerLacks",
         [] { return riffWave(formatChunk(0x55, 1, 22050, 1, 0) + riffChunk("data", garbage(4000))); }, false},
        {"ImaAdpcmBlocks", [=] { return riffWave(imaAdpcm + riffChunk("data", garbage(2 * 256))); }, true},
        {"ImaAdpcmUnderOneBlock", [=] { return riffWave(imaAdpcm + riffChunk("data", garbage(255))); }, false},
        // An ADPCM format chunk that gives no frames a block holds as many
        // as fit after the block's headers, and the mixer plays it.
        {"ImaAdpcmNotSayingItsFramesABlock",
         [] { return riffWave(formatChunk(0x11, 1, 8000, 256, 4) + riffChunk("data", garbage(2 * 256))); }, true},
        {"ImaAdpcmGivingNoFramesABlock",
         [] { return riffWave(formatChunk(0x11, 2, 8000, 512, 4, framesPerBlock(0)) + riffChunk("data", garbage(512))); },
         true},
        {"MsAdpcmGivingNoFramesABlock",
         [] { return riffWave(formatChunk(2, 1, 22050, 256, 4, msAdpcmExtension(0)) + riffChunk("data", garbage(256))); },
         true},
        {"MsAdpcmBlockShorterThanItsHeaders",
         [] { return riffWave(formatChunk(2, 2, 8000, 13, 4, msAdpcmExtension(0)) + riffChunk("data", garbage(1300))); },
         false},
        // Seven channels' runs of eight samples take 28 bytes each: a block
        // of 256 holds eight whole runs after its headers, not the ninth its
        // 66 frames would need, so the decoder drops every block.
        {"ImaAdpcmOfSevenChannelsOverrunningItsBlocks",
         [] { return riffWave(formatChunk(0x11, 7, 22050, 256, 4) + riffChunk("data", garbage(2 * 256))); }, false},
        {"ImaAdpcmOfSevenChannelsInBlocksOfWholeRuns",
         [] { return riffWave(formatChunk(0x11, 7, 22050, 252, 4) + riffChunk("data", garbage(2 * 252))); }, true},
        {"ImaAdpcmOfThreeBitSamplesGivingNoFramesABlock",
         [] { return riffWave(formatChunk(0x11, 1, 8000, 256, 3) + riffChunk("data", garbage(2 * 256))); }, false},
        {"MsAdpcmTwoFramesInALongBlockAt192000Hz",
         [] { return riffWave(formatChunk(2, 1, 192000, 1024, 4, framesPerBlock(2)) + riffChunk("data", garbage(1024))); },
         false},
        {"ExtensiblePcm", [=] { return riffWave(formatChunk(0xFFFE, 1, 22050, 2, 16, extensibleOf(1)) + samples); }, true},
        {"ExtensibleCutShort",
         [=] { return riffWave(formatChunk(0xFFFE, 1, 22050, 2, 16, extensibleOf(1).substr(0, 10)) + samples); }, false},
    };
}

class WaveCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(WaveCheck, TakesOnlyAWholeRiffWaveFile)
{
    const FileInMemory file(GetParam().bytes());
    EXPECT_EQ(isWholeWave(file.data(), file.size()), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(Files, WaveCheck, testing::ValuesIn(waveCheckCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// One of the fuzzer's seed pictures (fuzz/corpus/picture), made with
// ImageMagick.
std::string readSeed(const char* name)
{
    std::ifstream in(std::string(PLIMBO_FUZZ_SEEDS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture as other programs write them (tests/app/files/pictures/make.py):
// re-saved by ImageMagick with its colour and text chunks, with a colour
// profile and compressed text added, and stored by zlib at level 0.
std::string readMadePicture(const char* name)
{
    std::ifstream in(std::string(PLIMBO_TEST_PICTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PictureLoader : public testing::Test {
protected:
    void SetUp() override
    {
        dir.enter();
        ASSERT_NE(IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG), 0) << SDL_GetError();
    }
    void TearDown() override { IMG_Quit(); }

    // The same picture through the image library's general loader, which
    // picks a decoder by the bytes, and through the game's loader.
    std::pair<SurfacePtr, SurfacePtr> loadBothWays(const std::string& bytes) const
    {
        dir.write("picture.png", bytes);
        const std::string file = dir.file("picture.png");
        return {SurfacePtr(IMG_Load(file.c_str()), SDL_FreeSurface),
                SurfacePtr(loadPicture(file.c_str()), SDL_FreeSurface)};
    }

    ScratchDir dir;
};

struct SamePictureCase {
    const char* name;
    Bytes bytes;
};
std::ostream& operator<<(std::ostream& out, const SamePictureCase& c) { return out << c.name; }

class SamePicture : public PictureLoader, public testing::WithParamInterface<SamePictureCase> {};

// Every format detail a texture is made from: size, pixel format, pitch,
// the bytes of every row, the palette and the colour key.
TEST_P(SamePicture, DecodesToTheSameSurfaceAsTheGeneralLoader)
{
    auto [general, game] = loadBothWays(GetParam().bytes());
    ASSERT_NE(general, nullptr) << SDL_GetError();
    ASSERT_NE(game, nullptr) << "the game's loader refused a valid PNG";
    ASSERT_EQ(game->w, general->w);
    ASSERT_EQ(game->h, general->h);
    ASSERT_EQ(game->format->format, general->format->format);
    ASSERT_EQ(game->pitch, general->pitch);
    const std::size_t rowBytes = static_cast<std::size_t>(game->w) * game->format->BytesPerPixel;
    for (int row = 0; row < game->h; ++row) {
        const auto* a = static_cast<const Uint8*>(game->pixels) + row * game->pitch;
        const auto* b = static_cast<const Uint8*>(general->pixels) + row * general->pitch;
        ASSERT_EQ(std::memcmp(a, b, std::max<std::size_t>(rowBytes, 1)), 0) << "row " << row;
    }
    ASSERT_EQ(game->format->palette == nullptr, general->format->palette == nullptr);
    if (game->format->palette != nullptr) {
        ASSERT_EQ(game->format->palette->ncolors, general->format->palette->ncolors);
        EXPECT_EQ(std::memcmp(game->format->palette->colors, general->format->palette->colors,
                              sizeof(SDL_Color) * static_cast<std::size_t>(game->format->palette->ncolors)),
                  0);
    }
    Uint32 gameKey = 0;
    Uint32 generalKey = 0;
    EXPECT_EQ(SDL_GetColorKey(game.get(), &gameKey), SDL_GetColorKey(general.get(), &generalKey));
    EXPECT_EQ(gameKey, generalKey);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SamePicture,
    testing::Values(SamePictureCase{"TheFigure", [] { return readAsset("soda_plimbor.png"); }},
                    SamePictureCase{"TheBackground", [] { return readAsset("jungle.png"); }},
                    SamePictureCase{"Grey1Bit", [] { return pngPicture(13, 5, 1, 0, true); }},
                    SamePictureCase{"Grey16Bit", [] { return pngPicture(7, 4, 16, 0, true); }},
                    SamePictureCase{"Rgb16Bit", [] { return pngPicture(5, 3, 16, 2, true); }},
                    SamePictureCase{"GreyAlpha", [] { return pngPicture(6, 6, 8, 4, true); }},
                    SamePictureCase{"Rgba", [] { return pngPicture(9, 2, 8, 6, true); }},
                    // Written by another PNG writer: Adam7 interlacing, a palette.
                    SamePictureCase{"Interlaced", [] { return readSeed("interlaced.png"); }},
                    SamePictureCase{"Palette8Bit", [] { return readSeed("palette.png"); }},
                    SamePictureCase{"ResavedByImageMagick",
                                    [] { return readMadePicture("resaved_by_imagemagick.png"); }},
                    SamePictureCase{"WithAColourProfileAndCompressedText",
                                    [] { return readMadePicture("with_colour_profile_and_text.png"); }},
                    SamePictureCase{"WithSrgbAndGamma", [] { return readMadePicture("with_srgb_and_gamma.png"); }},
                    SamePictureCase{"StoredByZlibAtLevel0AtTheSideCap",
                                    [] { return readMadePicture("stored_8192x16_rgba_zlib_level0.png"); }},
                    SamePictureCase{"MaximallyCompressedAtTheSideCap",
                                    [] {
                                        return kPngSignature + pngChunk("IHDR", pngHeader(8192, 8192, 8, 0)) +
                                               pngChunk("IDAT", deflatedZeros(std::size_t{8192} * 8193)) +
                                               pngChunk("IEND", "");
                                    }},
                    SamePictureCase{"InterlacedStoredAtTheSideCap",
                                    [] {
                                        // 8192 x 2 RGBA, Adam7: passes 1, 2, 4 and 6 hold row 0, pass 7 row 1.
                                        std::string rows;
                                        for (std::size_t width : {1024, 1024, 2048, 4096, 8192}) {
                                            rows += '\0' + garbage(width * 4);
                                        }
                                        return kPngSignature + pngChunk("IHDR", pngHeader(8192, 2, 8, 6, 1)) +
                                               pngChunk("IDAT", storedZlib(rows)) + pngChunk("IEND", "");
                                    }},
                    SamePictureCase{"Palette2BitWithTransparency",
                                    [] {
                                        return pngPicture(11, 3, 2, 3, true,
                                                          pngChunk("PLTE", garbage(12)) +
                                                              pngChunk("tRNS", std::string("\xff\x00", 2)));
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

class HandWrittenZlib : public PictureLoader, public testing::WithParamInterface<ZlibCase> {};

// A stream as an encoder writes it is taken and decoded; one that breaks a
// rule of zlib or deflate is refused by the check, as Debian's libpng
// refuses it too.
TEST_P(HandWrittenZlib, IsRefusedByTheCheckOnlyWhereItBreaksARule)
{
    const std::string png = pictureWithData(GetParam().stream);
    const FileInMemory file(png);
    EXPECT_EQ(isWholePng(file.data(), file.size()), GetParam().checkTakes);
    auto [general, game] = loadBothWays(png);
    EXPECT_EQ(general != nullptr, GetParam().libpngTakes) << "the general loader";
    EXPECT_EQ(game != nullptr, GetParam().checkTakes && GetParam().libpngTakes) << "the game's loader";
}

INSTANTIATE_TEST_SUITE_P(Files, HandWrittenZlib, testing::ValuesIn(handWrittenZlibStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

// A BMP, a GIF and a JPEG that the general loader decodes, each named as a
// PNG picture: the game decodes only PNG.
TEST_F(PictureLoader, RefusesPicturesOfOtherFormatsWhateverTheirName)
{
    SurfacePtr square(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    ASSERT_NE(square, nullptr);
    SDL_FillRect(square.get(), nullptr, 0xFF336699);
    const std::string bmp = dir.file("bmp.png");
    const std::string jpeg = dir.file("jpeg.png");
    ASSERT_EQ(SDL_SaveBMP(square.get(), bmp.c_str()), 0) << SDL_GetError();
    ASSERT_EQ(IMG_SaveJPG(square.get(), jpeg.c_str(), 90), 0) << SDL_GetError();
    // A 1 x 1 GIF: header, screen, a two-colour table, one image of one pixel.
    dir.write("gif.png", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                     ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                     35));
    for (const std::string& file : {bmp, jpeg, dir.file("gif.png")}) {
        SurfacePtr general(IMG_Load(file.c_str()), SDL_FreeSurface);
        ASSERT_NE(general, nullptr) << file << " is no picture at all: " << SDL_GetError();
        EXPECT_EQ(SurfacePtr(loadPicture(file.c_str()), SDL_FreeSurface), nullptr) << file;
    }
}

// A valid picture padded with an ancillary chunk to the size given.
std::string pngOfSize(std::size_t size)
{
    const std::string png = pngPicture(1, 1);
    const std::size_t iendAt = png.size() - 12;
    return png.substr(0, iendAt) + pngChunk("paDd", std::string(size - png.size() - 12, 'p')) + png.substr(iendAt);
}

TEST_F(PictureLoader, ReadsAPictureFileOfUpTo16MiB)
{
    constexpr std::size_t kCap = 16 * 1024 * 1024;
    auto [atCapGeneral, atCap] = loadBothWays(pngOfSize(kCap));
    EXPECT_NE(atCapGeneral, nullptr) << "the padded picture is no valid PNG";
    EXPECT_NE(atCap, nullptr);
    auto [overCapGeneral, overCap] = loadBothWays(pngOfSize(kCap + 1));
    EXPECT_NE(overCapGeneral, nullptr) << "the padded picture is no valid PNG";
    EXPECT_EQ(overCap, nullptr);
}

class SoundLoader : public testing::Test {
protected:
    void SetUp() override
    {
        dir.enter();
        useHeadlessDrivers();
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        forgetMixerDevice();
        SDL_Quit();
    }
    bool loads(const std::string& bytes) const
    {
        dir.write("sound.wav", bytes);
        Mix_Chunk* chunk = loadSound(dir.file("sound.wav").c_str());
        Mix_FreeChunk(chunk);
        return chunk != nullptr;
    }
    ScratchDir dir;
};

// A valid sound padded with a chunk after its data to the size given.
std::string waveOfSize(std::size_t size)
{
    const std::string chunks = riffChunk("fmt ", waveFormat(44100, 1)) + riffChunk("data", monoSamples(100));
    return riffWave(chunks + riffChunk("junk", std::string(size - 12 - chunks.size() - 8, 'j')));
}

TEST_F(SoundLoader, LoadsTheCatchSoundAndAWaveFileOfUpTo1MiB)
{
    EXPECT_TRUE(loads(readAsset("monkey.wav")));
    constexpr std::size_t kCap = 1024 * 1024;
    EXPECT_TRUE(loads(waveOfSize(kCap)));
    EXPECT_FALSE(loads(waveOfSize(kCap + 2)));
}

}  // namespace
