#include "app/load_picture.h"

#include <SDL_image.h>
#include <SDL_rwops.h>

namespace {

// A PNG file opens with an 8-byte signature followed by its IHDR chunk:
// length (4), type (4), then the width and height as big-endian 32-bit.
constexpr Uint8 kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kPngHeaderBytes = 24;

Uint32 bigEndian32(const Uint8* bytes)
{
    return (Uint32{bytes[0]} << 24) | (Uint32{bytes[1]} << 16) | (Uint32{bytes[2]} << 8) | Uint32{bytes[3]};
}

bool claimsOversizedPng(const char* file)
{
    SDL_RWops* source = SDL_RWFromFile(file, "rb");
    if (source == nullptr) {
        return false;  // IMG_Load will fail on it the same way
    }
    Uint8 header[kPngHeaderBytes] = {};
    const size_t got = SDL_RWread(source, header, 1, sizeof header);
    SDL_RWclose(source);
    if (got != sizeof header || SDL_memcmp(header, kPngSignature, sizeof kPngSignature) != 0) {
        return false;
    }
    return bigEndian32(header + 16) > kMaxPictureSide || bigEndian32(header + 20) > kMaxPictureSide;
}

}  // namespace

SDL_Surface* loadPicture(const char* file)
{
    if (claimsOversizedPng(file)) {
        return nullptr;
    }
    return IMG_Load(file);
}
