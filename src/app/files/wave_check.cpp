#include "app/files/wave_check.h"

#include <cstdint>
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

// The format tags of the encodings the mixer decodes. A file may also give
// its encoding as the first two bytes of the extensible format's GUID.
constexpr std::uint32_t kPcm = 0x0001;
constexpr std::uint32_t kMsAdpcm = 0x0002;
constexpr std::uint32_t kFloat = 0x0003;
constexpr std::uint32_t kALaw = 0x0006;
constexpr std::uint32_t kMuLaw = 0x0007;
constexpr std::uint32_t kImaAdpcm = 0x0011;
constexpr std::uint32_t kExtensible = 0xFFFE;
// The extensible format: the base fields, its extension's size (2), valid
// bits or frames a block (2), channel mask (4) and the GUID (16).
constexpr std::uint32_t kExtensibleFormatLength = 40;
constexpr std::size_t kGuidAt = 24;
// The ADPCM formats: the base fields, their extension's size (2), then the
// sample frames each block holds (2).
constexpr std::uint32_t kBlockFormatLength = 20;
constexpr std::size_t kFramesPerBlockAt = 18;
// Where an ADPCM format chunk gives no frames a block, the mixer counts them
// from the block's size: each block starts with a header for each channel
// (MS: 7 bytes holding 2 frames; IMA: 4 bytes holding 1), then 4-bit samples.
constexpr std::uint32_t kAdpcmBitsPerSample = 4;
constexpr std::uint32_t kMsAdpcmHeaderBytes = 7;
constexpr std::uint32_t kMsAdpcmHeaderFrames = 2;
constexpr std::uint32_t kImaAdpcmHeaderBytes = 4;
constexpr std::uint32_t kImaAdpcmHeaderFrames = 1;

// A sound must last at least this long. The mixer resamples a sound to the
// device's rate as it loads it, and a sound that comes out empty breaks it:
// Debian 13's SDL2_mixer 2.8 then frees the samples twice. A millisecond is
// 44 frames at the device's rate even from the highest rate taken.
constexpr std::uint32_t kMinSoundMilliseconds = 1;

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

// What the format chunk says about the sound, as far as the check needs it.
struct SoundFormat {
    std::uint32_t encoding = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t framesPerBlock = 0;  // 0 where the chunk does not say
};

SoundFormat readFormat(const std::uint8_t* data, std::uint32_t length)
{
    SoundFormat format;
    format.encoding = littleEndian16(data);
    format.channels = littleEndian16(data + 2);
    format.rate = littleEndian32(data + 4);
    format.blockAlign = littleEndian16(data + 12);
    format.bitsPerSample = littleEndian16(data + 14);
    if (length >= kBlockFormatLength) {
        format.framesPerBlock = littleEndian16(data + kFramesPerBlockAt);
    }
    if (format.encoding == kExtensible) {
        format.encoding = length >= kExtensibleFormatLength ? littleEndian16(data + kGuidAt) : 0;
    }
    return format;
}

// The frames an ADPCM block holds: those its format chunk gives, or else as
// many as fit after the block's headers; 0 where the block cannot hold them.
std::uint64_t adpcmFramesPerBlock(const SoundFormat& format, std::uint32_t headerBytes, std::uint32_t headerFrames)
{
    if (format.framesPerBlock != 0) {
        return format.framesPerBlock;
    }
    const std::uint32_t headersBytes = headerBytes * format.channels;
    if (format.bitsPerSample != kAdpcmBitsPerSample || format.blockAlign < headersBytes) {
        return 0;
    }
    return ((format.blockAlign - headersBytes) * 8 / (kAdpcmBitsPerSample * format.channels)) + headerFrames;
}

// IMA ADPCM keeps each channel's samples after the block's headers in runs
// of eight, four bytes a channel in turn, and the mixer's decoder takes a
// block only when the runs of its frames fit in it whole: a block they
// overrun is dropped, and the decoding stops there, with nothing left.
bool imaAdpcmRunsFit(const SoundFormat& format, std::uint64_t framesPerBlock)
{
    const std::uint64_t headersBytes = std::uint64_t{kImaAdpcmHeaderBytes} * format.channels;
    if (framesPerBlock < kImaAdpcmHeaderFrames || format.blockAlign < headersBytes) {
        return false;
    }
    const std::uint64_t runBytes = std::uint64_t{4} * format.channels;
    const std::uint64_t runsBytes = ((framesPerBlock - kImaAdpcmHeaderFrames + 7) / 8) * runBytes;
    return runsBytes <= format.blockAlign - headersBytes;
}

bool isFormatTheGameTakes(const SoundFormat& format)
{
    return format.channels >= 1 && format.rate >= kMinSoundRateHz && format.rate <= kMaxSoundRateHz;
}

// The sample frames the mixer decodes from a data chunk of the given length,
// counted in whole blocks; 0 for an encoding it does not decode or a block
// size that is not the encoding's. Samples stored one frame a block (PCM,
// float, A-law, mu-law) take each frame's bytes as the block; the ADPCM
// formats hold as many frames a block as their format chunk says, or as fit.
std::uint64_t framesIn(const SoundFormat& format, std::uint32_t dataLength)
{
    switch (format.encoding) {
    case kPcm:
    case kFloat:
    case kALaw:
    case kMuLaw: {
        const std::uint32_t bytesPerFrame = format.channels * (format.bitsPerSample / 8);
        if (format.bitsPerSample % 8 != 0 || bytesPerFrame == 0 || format.blockAlign != bytesPerFrame) {
            return 0;
        }
        return dataLength / bytesPerFrame;
    }
    case kMsAdpcm:
    case kImaAdpcm: {
        if (format.blockAlign == 0) {
            return 0;
        }
        const std::uint64_t framesPerBlock =
            format.encoding == kMsAdpcm ? adpcmFramesPerBlock(format, kMsAdpcmHeaderBytes, kMsAdpcmHeaderFrames)
                                        : adpcmFramesPerBlock(format, kImaAdpcmHeaderBytes, kImaAdpcmHeaderFrames);
        if (format.encoding == kImaAdpcm && !imaAdpcmRunsFit(format, framesPerBlock)) {
            return 0;
        }
        return std::uint64_t{dataLength / format.blockAlign} * framesPerBlock;
    }
    default:
        return 0;
    }
}

bool lastsLongEnough(const SoundFormat& format, std::uint32_t dataLength)
{
    return framesIn(format, dataLength) * 1000 >= std::uint64_t{format.rate} * kMinSoundMilliseconds;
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
    SoundFormat format;
    while (end - at >= kChunkFrameBytes) {
        const std::uint8_t* id = bytes + at;
        const std::uint32_t length = littleEndian32(bytes + at + 4);
        // Every chunk lies inside the RIFF chunk.
        if (end - at - kChunkFrameBytes < length) {
            return false;
        }
        if (idIs(id, "fmt ")) {
            // One format chunk, and it describes a sound the game takes.
            if (formatSeen || length < kMinFormatLength) {
                return false;
            }
            format = readFormat(id + kChunkFrameBytes, length);
            if (!isFormatTheGameTakes(format)) {
                return false;
            }
            formatSeen = true;
        } else if (idIs(id, "data")) {
            // The samples come after the format that says how to read them,
            // and hold a sound.
            return formatSeen && lastsLongEnough(format, length);
        }
        at += kChunkFrameBytes + length;
        // The pad byte after odd data may be all that is left.
        at += (length & 1U) != 0 && at < end ? 1 : 0;
    }
    return false;
}
