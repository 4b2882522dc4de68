#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of a PNG chunk as the file holds them: its length as a
// big-endian 32-bit number, and its CRC-32 over type and data. The check
// reads them; the picture fuzzer writes them, so that its mutated chunks
// stay whole.
std::uint32_t bigEndian32(const std::uint8_t* bytes);

// CRC-32 with the reflected polynomial 0xEDB88320, started at all ones and
// complemented at the end: zlib's crc32, which PNG's CRC is.
std::uint32_t pngCrc32(const std::uint8_t* bytes, std::size_t size);
