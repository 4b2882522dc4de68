/*
 * Builds PNG and RIFF/WAVE bytes in memory, from the smallest pieces up. Byte-order helpers and
 * checksums feed the chunk builders, and these are joined into whole pictures or sound files
 * returned as strings. Compressed data comes from two routes: stored blocks that copy their input,
 * and a hand-coded Huffman block for long runs of zeros. Apart from reading an asset, results
 * depend on the arguments alone, so a test gets the same bytes each run.
 */
#include "support/made_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "support/scratch_dir.h"

// Binary mode keeps Windows from translating line ends. A file that cannot be opened yields an
// empty string, not an error.
std::string readAsset(const char* name)
{
    std::ifstream in(assetPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bigEndian32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Bits above the low 16 are dropped silently, so callers keep the value within 65535.
std::string littleEndian16(std::uint32_t value) { return {char(value & 0xFF), char(value >> 8)}; }

std::string littleEndian32(std::uint32_t value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction turns the low bit into a mask of all ones or all zeros, so the
            // polynomial is applied just when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::uint32_t crc32WithZerosAfter(std::uint32_t crc, std::uint64_t zeros)
{
    // Each zero bit moves the CRC's register by the same linear map over
    // GF(2), so a run of zeros is that map raised to their number, made by
    // squaring: 32 x 32 bit matrices, one column a word.
    using Matrix = std::array<std::uint32_t, 32>;
    // Multiplies matrix by vector: XORs together the columns picked by the set bits of v.
    const auto times = [](const Matrix& m, std::uint32_t v) {
        std::uint32_t sum = 0;
        for (int i = 0; v != 0; ++i, v >>= 1) {
            sum ^= (v & 1U) != 0 ? m[static_cast<std::size_t>(i)] : 0U;
        }
        return sum;
    };
    const auto square = [&](const Matrix& m) {
        Matrix out{};
        for (std::size_t i = 0; i < 32; ++i) {
            out[i] = times(m, m[i]);
        }
        return out;
    };
    Matrix step{};
    // Bit 0 falls out of the register and brings in the polynomial; every other bit i moves down
    // to i - 1.
    step[0] = 0xEDB88320u;
    for (std::size_t i = 1; i < 32; ++i) {
        step[i] = 1u << (i - 1);
    }
    step = square(square(square(step)));  // one zero byte
    // The stored CRC is the inverted register, so the inversion is undone before the steps and
    // made again at the end.
    std::uint32_t reg = ~crc;
    // Walks the binary digits of the count while step doubles its reach: for 5 zeros it applies
    // the maps for 1 and 4 bytes. A count of 0 returns crc unchanged.
    for (; zeros != 0; zeros >>= 1, step = square(step)) {
        if ((zeros & 1U) != 0) {
            reg = times(step, reg);
        }
    }
    return ~reg;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    // The length counts the data alone, while the CRC covers type and data.
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(crc32(type + data));
}

std::string pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                      std::uint8_t interlace)
{
    return bigEndian32(width) + bigEndian32(height) +
           std::string{char(bitDepth), char(colourType), '\0', '\0', char(interlace)};
}

std::uint32_t adler32(const std::string& bytes)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : bytes) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half.
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

namespace {

std::size_t samplesPerPixel(std::uint8_t colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    // Greyscale (0) and palette (3) pixels have one sample.
    default: return 1;
    }
}

}  // namespace

void BitWriter::bits(std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        bit((value >> i) & 1U);
    }
}

void BitWriter::code(std::uint32_t value, int length)
{
    for (int i = length - 1; i >= 0; --i) {
        bit((value >> i) & 1U);
    }
}

// Leaves the writer's state alone, so more bits can still follow.
std::string BitWriter::bytes() const { return used_ == 0 ? out_ : out_ + char(partial_); }

void BitWriter::bit(std::uint32_t b)
{
    // used_ is the next free position in the partial byte, counted from its low end.
    partial_ = static_cast<std::uint8_t>(partial_ | (b << used_));
    if (++used_ == 8) {
        out_ += char(partial_);
        partial_ = 0;
        used_ = 0;
    }
}

std::string deflatedZeros(std::size_t count)
{
    BitWriter out;
    out.bits(1, 1);  // the last block
    out.bits(2, 2);  // with Huffman codes of its own
    // 286 literal/length codes: 0 (the zero byte) and 256 (the end) in two
    // bits, 285 (a 258-byte match) in one; two distance codes of one bit.
    out.bits(286 - 257, 5);
    out.bits(2 - 1, 5);
    // The code lengths are sent with a code of their own: 18 (a run of
    // 11 to 138 zero lengths) in one bit, lengths 1 and 2 in two; its own
    // lengths go in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    out.bits(18 - 4, 4);
    for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) {
        out.bits(static_cast<std::uint32_t>(length), 3);
    }
    const auto zeroLengths = [&](std::uint32_t run) {
        out.code(0, 1);
        out.bits(run - 11, 7);
    };
    const auto length1 = [&] { out.code(2, 2); };
    const auto length2 = [&] { out.code(3, 2); };
    length2();  // literal 0
    // Literals 1 to 255 need 255 zero lengths, more than one run can hold: 138 + 117. The later 28
    // cover 257 to 284.
    zeroLengths(138);
    zeroLengths(117);
    length2();  // 256, the end of the block
    zeroLengths(28);
    length1();  // 285
    length1();  // distance code 0
    length1();  // distance code 1
    // The codes, canonical: 285 is 0, the zero byte 10, the end 11; the
    // distance of one byte 0. One zero byte, then matches of the byte before.
    std::size_t left = count;
    // A match copies earlier output, so one literal must come first. For 600 zeros: 1 literal, 2
    // matches (516), then 83 literals.
    if (left > 0) {
        out.code(2, 2);
        --left;
    }
    for (; left >= 258; left -= 258) {
        out.code(0, 1);
        out.code(0, 1);
    }
    for (; left > 0; --left) {
        out.code(2, 2);
    }
    out.code(3, 2);
    // Zero bytes leave the low sum at 1 and raise the high sum by 1 each, so 20 of them give
    // 0x00140001 without a pass over the data.
    const std::uint32_t adler = static_cast<std::uint32_t>(count % 65521) << 16 | 1U;
    return std::string("\x78\x01", 2) + out.bytes() + bigEndian32(adler);
}

std::string storedZlib(const std::string& bytes)
{
    constexpr std::size_t kStoredBlockMax = 65535;
    std::string zlib("\x78\x01", 2);
    std::size_t start = 0;
    // The body runs at least once, so empty input still gets its final block. 70000 bytes become
    // blocks of 65535 and 4465.
    do {
        const std::size_t length = std::min(kStoredBlockMax, bytes.size() - start);
        const bool last = start + length == bytes.size();
        // The three header bits are padded to a whole byte before a stored block's length, so
        // plain bytes suffice here.
        zlib += char(last ? 1 : 0) + littleEndian16(static_cast<std::uint32_t>(length)) +
                littleEndian16(static_cast<std::uint32_t>(length ^ 0xFFFF)) + bytes.substr(start, length);
        start += length;
    } while (start < bytes.size());
    return zlib + bigEndian32(adler32(bytes));
}

std::string ztxtChunk(std::size_t count)
{
    // The explicit 9 keeps the zero bytes, which would otherwise end the literal early: one ends
    // the keyword, the next is the compression method.
    return pngChunk("zTXt", std::string("Comment\0\0", 9) + deflatedZeros(count));
}

std::string itxtChunk(std::size_t count)
{
    return pngChunk("iTXt", std::string("Comment\0\1\0en\0Comment\0", 21) + deflatedZeros(count));
}

std::string iccpChunk(std::size_t count)
{
    return pngChunk("iCCP", std::string("profile\0\0", 9) + deflatedZeros(count));
}

std::string pngPicture(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                       bool patterned, const std::string& chunksBeforeData)
{
    // Rows are rounded up to whole bytes: 10 pixels of 1 bit take 2.
    const std::size_t rowBytes = (std::size_t{width} * samplesPerPixel(colourType) * bitDepth + 7) / 8;
    std::string scanlines;
    for (std::uint32_t row = 0; row < height; ++row) {
        scanlines += '\0';  // filter type 0
        for (std::size_t i = 0; i < rowBytes; ++i) {
            scanlines += patterned ? char((i * 37 + row * 11 + (i * row) % 7) & 0xFF) : '\0';
        }
    }
    return kPngSignature + pngChunk("IHDR", pngHeader(width, height, bitDepth, colourType)) + chunksBeforeData +
           pngChunk("IDAT", storedZlib(scanlines)) + pngChunk("IEND", "");
}

std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    const std::string tinyDeflate("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return kPngSignature + pngChunk("IHDR", pngHeader(width, height, 8, 6)) + pngChunk("IDAT", tinyDeflate) +
           pngChunk("IEND", "");
}

std::string riffChunk(const std::string& id, const std::string& data)
{
    std::string chunk = id + littleEndian32(static_cast<std::uint32_t>(data.size())) + data;
    // The pad byte is not counted in the length: 3 data bytes give a length of 3 and a chunk of 12
    // bytes.
    return data.size() % 2 == 1 ? chunk + '\0' : chunk;
}

std::string waveFormat(std::uint32_t rateHz, std::uint32_t channels, std::uint32_t bitsPerSample)
{
    // Bytes for one sample of every channel: 16-bit stereo gives 4, hence 176400 bytes a second at
    // 44100 Hz.
    const std::uint32_t blockAlign = channels * bitsPerSample / 8;
    return littleEndian16(1) + littleEndian16(channels) + littleEndian32(rateHz) +
           littleEndian32(rateHz * blockAlign) + littleEndian16(blockAlign) + littleEndian16(bitsPerSample);
}

std::string riffWave(const std::string& chunks)
{
    // The size covers "WAVE" and the chunks, not the 8 bytes before them.
    return "RIFF" + littleEndian32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        // The unsigned product wraps at 32 bits by design; the top byte is taken because the low
        // bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}
