#pragma once

#include <cstdint>
#include <string>

// Files made byte by byte for the tests of the asset loaders: PNG and
// RIFF/WAVE files that are whole, and the pieces to damage them with.

// The bytes of one of the repository's asset files.
std::string readAsset(const char* name);

std::string bigEndian32(std::uint32_t value);
std::string littleEndian16(std::uint32_t value);
std::string littleEndian32(std::uint32_t value);

// CRC-32 as PNG chunks carry it.
std::uint32_t crc32(const std::string& bytes);

// The CRC-32 of bytes whose CRC is crc followed by that many zero bytes,
// without going through them: for a chunk far larger than memory.
std::uint32_t crc32WithZerosAfter(std::uint32_t crc, std::uint64_t zeros);

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// One PNG chunk: length, type, data, CRC.
std::string pngChunk(const std::string& type, const std::string& data);

// IHDR's data for a picture of width x height.
std::string pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 8,
                      std::uint8_t colourType = 0, std::uint8_t interlace = 0);

// The Adler-32 checksum that ends a zlib stream.
std::uint32_t adler32(const std::string& bytes);

// Deflate's bits, least significant first; a Huffman code goes most
// significant bit first. The last byte is padded with zeros.
class BitWriter {
public:
    void bits(std::uint32_t value, int count);
    void code(std::uint32_t value, int length);
    std::string bytes() const;

private:
    void bit(std::uint32_t b);
    std::string out_;
    std::uint8_t partial_ = 0;
    int used_ = 0;
};

// A zlib stream of stored (uncompressed) deflate blocks.
std::string storedZlib(const std::string& bytes);

// A zlib stream of count zero bytes, compressed as far as deflate goes:
// a 258-byte match in two bits, as a bomb would be.
std::string deflatedZeros(std::size_t count);

// Compressed chunks that inflate to count zero bytes each: zTXt, iTXt and
// iCCP, which a picture may carry as many of as it likes.
std::string ztxtChunk(std::size_t count);
std::string itxtChunk(std::size_t count);
std::string iccpChunk(std::size_t count);

// A complete, valid, non-interlaced PNG of width x height pixels whose
// scanlines (filter type 0) hold the given bytes, a varied pattern or zero
// (black); extra chunks such as PLTE go before the data.
std::string pngPicture(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 8,
                       std::uint8_t colourType = 0, bool patterned = false,
                       const std::string& chunksBeforeData = "");

// A well-formed PNG header claiming a picture of width x height RGBA
// pixels, followed by almost no image data.
std::string pngClaiming(std::uint32_t width, std::uint32_t height);

// One RIFF chunk: id, length, data, and a pad byte after odd data.
std::string riffChunk(const std::string& id, const std::string& data);

// The data of a PCM format chunk.
std::string waveFormat(std::uint32_t rateHz, std::uint32_t channels, std::uint32_t bitsPerSample = 16);

// A whole RIFF/WAVE file holding the given chunks.
std::string riffWave(const std::string& chunks);

// Bytes that follow no format, the same on every run.
std::string garbage(std::size_t size);
