#include "support/made_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/scratch_dir.h"

std::string readAsset(const char* name)
{
    std::ifstream in(assetPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bigEndian32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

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
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(crc32(type + data));
}

std::string pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                      std::uint8_t interlace)
{
    return bigEndian32(width) + bigEndian32(height) +
           std::string{char(bitDepth), char(colourType), '\0', '\0', char(interlace)};
}

namespace {

std::uint32_t adler32(const std::string& bytes)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

std::size_t samplesPerPixel(std::uint8_t colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

}  // namespace

std::string storedZlib(const std::string& bytes)
{
    constexpr std::size_t kStoredBlockMax = 65535;
    std::string zlib("\x78\x01", 2);
    std::size_t start = 0;
    do {
        const std::size_t length = std::min(kStoredBlockMax, bytes.size() - start);
        const bool last = start + length == bytes.size();
        zlib += char(last ? 1 : 0) + littleEndian16(static_cast<std::uint32_t>(length)) +
                littleEndian16(static_cast<std::uint32_t>(length ^ 0xFFFF)) + bytes.substr(start, length);
        start += length;
    } while (start < bytes.size());
    return zlib + bigEndian32(adler32(bytes));
}

std::string pngPicture(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                       bool patterned, const std::string& chunksBeforeData)
{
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
    return data.size() % 2 == 1 ? chunk + '\0' : chunk;
}

std::string waveFormat(std::uint32_t rateHz, std::uint32_t channels, std::uint32_t bitsPerSample)
{
    const std::uint32_t blockAlign = channels * bitsPerSample / 8;
    return littleEndian16(1) + littleEndian16(channels) + littleEndian32(rateHz) +
           littleEndian32(rateHz * blockAlign) + littleEndian16(blockAlign) + littleEndian16(bitsPerSample);
}

std::string riffWave(const std::string& chunks)
{
    return "RIFF" + littleEndian32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}
