#include "app/files/load_picture.h"

#include <SDL_image.h>
#include <SDL_rwops.h>

#include <climits>
#include <vector>

#include "app/files/png_check.h"
#include "app/files/png_extras.h"
#include "app/files/read_file.h"

// The image library would pick a decoder by the bytes, whatever the file's
// name says, and a dozen of them trust what a hostile file claims; a PNG
// decoder reading from a file can also loop for ever on chunks that run past
// its end. So only PNG is decoded, from memory, once the whole file is known
// to be sound: what gets decoded is exactly what was checked, less the
// compressed text and colour profile, which the game has no use for.
SDL_Surface* loadPicture(const char* file)
{
    static_assert(kMaxPictureFileBytes <= INT_MAX, "SDL_RWFromConstMem takes an int size");
    std::vector<Uint8> bytes = readWholeFile(file, kMaxPictureFileBytes);
    if (!isWholePng(bytes.data(), bytes.size())) {
        return nullptr;
    }
    dropCompressedExtras(bytes);
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        return nullptr;
    }
    SDL_Surface* picture = IMG_LoadPNG_RW(source);
    SDL_RWclose(source);
    return picture;
}
