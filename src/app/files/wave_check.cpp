#include "app/files/wave_check.h"

#include <cstring>

// The rules below are those of the RIFF container and its WAVE form; each
// check says which one it holds.
namespace {

// A file is one RIFF chunk: "RIFF", its length (4 bytes, little-endian,
// counting what follows), then the form type "WAVE".
constexpr std::size_t kRiffHeaderBytes = 12;
// Inside it, each chunk is id (4), length (4, little-endian, counting the
// data only), data, and one pad byte after data of odd length.
constexpr std::size_t kChunkFrameBytes = 8;
// The format chunk holds at least: format tag (2), channels (2), sample
// rate (4), bytes a second (4), block align (2), bits a sample (2).
constexpr std::uint32_t kMinFormatLength = 16;

std::uint32_t littleEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::uint32_t littleEndian16(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8);
}

bool idIs(const std::uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool isFormatTheGameTakes(const std::uint8_t* data, std::uint32_t length)
{
    if (length < kMinFormatLength) {
        return false;
    }
    const std::uint32_t channels = littleEndian16(data + 2);
    const std::uint32_t rate = littleEndian32(data + 4);
    return channels >= 1 && rate >= kMinSoundRateHz && rate <= kMaxSoundRateHz;
}

}  // namespace

bool isWholeWave(const std::uint8_t* bytes, std::size_t size)
{
    if (size < kRiffHeaderBytes || !idIs(bytes, "RIFF") || !idIs(bytes + 8, "WAVE")) {
        return false;
    }
    // The RIFF chunk lies inside the file.
    const std::uint32_t riffLength = littleEndian32(bytes + 4);
    if (riffLength < 4 || size - 8 < riffLength) {
        return false;
    }
    const std::size_t end = 8 + std::size_t{riffLength};
    std::size_t at = kRiffHeaderBytes;
    bool formatSeen = false;
    while (end - at >= kChunkFrameBytes) {
        const std::uint8_t* id = bytes + at;
        const std::uint32_t length = littleEndian32(bytes + at + 4);
        const std::uint8_t* data = id + kChunkFrameBytes;
        // Every chunk lies inside the RIFF chunk.
        if (end - at - kChunkFrameBytes < length) {
            return false;
        }
        if (idIs(id, "fmt ")) {
            // One format chunk, and it describes a sound the game takes.
            if (formatSeen || !isFormatTheGameTakes(data, length)) {
                return false;
            }
            formatSeen = true;
        } else if (idIs(id, "data")) {
            // The samples come after the format that says how to read them.
            return formatSeen;
        }
        at += kChunkFrameBytes + length;
        // The pad byte after odd data may be all that is left.
        at += (length & 1U) != 0 && at < end ? 1 : 0;
    }
    return false;
}
