#include "app/load_picture.h"

#include <SDL_image.h>
#include <SDL_rwops.h>
#include <SDL_stdinc.h>

#include <array>

namespace {

// A PNG file opens with an 8-byte signature followed by its IHDR chunk:
// length (4), type (4), then the width and height as big-endian 32-bit.
constexpr std::array<Uint8, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kPngHeaderBytes = 24;

Uint32 bigEndian32(const Uint8* bytes)
{
    return (Uint32{bytes[0]} << 24) | (Uint32{bytes[1]} << 16) | (Uint32{bytes[2]} << 8) | Uint32{bytes[3]};
}

// Reads the start of the source and leaves it where it found it.
bool claimsOversizedPng(SDL_RWops* source)
{
    std::array<Uint8, kPngHeaderBytes> header = {};
    const size_t got = SDL_RWread(source, header.data(), 1, header.size());
    SDL_RWseek(source, 0, RW_SEEK_SET);
    if (got != header.size() || SDL_memcmp(header.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
        return false;
    }
    return bigEndian32(&header[16]) > kMaxPictureSide || bigEndian32(&header[20]) > kMaxPictureSide;
}

}  // namespace

// The file is opened once, so what gets decoded is what was checked.
SDL_Surface* loadPicture(const char* file)
{
    SDL_RWops* source = SDL_RWFromFile(file, "rb");
    if (source == nullptr) {
        return nullptr;
    }
    if (claimsOversizedPng(source)) {
        SDL_RWclose(source);
        return nullptr;
    }
    // As IMG_Load does: the extension tells the formats that carry no
    // signature of their own.
    const char* extension = SDL_strrchr(file, '.');
    return IMG_LoadTyped_RW(source, 1, extension != nullptr ? extension + 1 : nullptr);
}
