/*
 * Turns raw chunk bytes into numbers, by shifts or through zlib.
 */
#include "app/files/png_chunk_bytes.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    // Widened before shifting: a promoted int would overflow at 24 bits from 0x80 up.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

std::uint32_t pngCrc32(const std::uint8_t* bytes, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32_z(0, bytes, size));
}
