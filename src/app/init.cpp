#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "app/game.h"
#include "app/files/load_picture.h"
#include "app/files/load_sound.h"
#include "app/report_line.h"

namespace {

constexpr Uint32 kSdlSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO |
                                  SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                                  SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

constexpr int kAudioFrequencyHz = 44100;
constexpr Uint16 kAudioFormat = AUDIO_S16LSB;
constexpr int kAudioChannels = 2;
constexpr int kAudioChunkSize = 1024;

constexpr const char* kWindowTitle = "PLIMBO";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

constexpr const char* kFigureFile = "soda_plimbor.png";
constexpr const char* kBackgroundFile = "jungle.png";
constexpr const char* kCatchSoundFile = "monkey.wav";

// The decoded picture is only needed to make the texture: it is freed before
// the texture is tested so that no path out of start-up keeps it.
SDL_Texture* textureFromPicture(SDL_Renderer* renderer, SDL_Surface* picture)
{
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture);
    SDL_FreeSurface(picture);
    return texture;
}

}  // namespace

int Game::init()
{
    if (SDL_Init(kSdlSubsystems) < 0) {
        logSdlError();
        return -1;
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        reportLine("[ERROR] IMG: ", SDL_GetError());
        return -1;
    }
    // WAV needs no optional decoder, so nothing is asked for and nothing tested.
    Mix_Init(0);
    // The audio device comes before the window: without sound no window shows.
    if (Mix_OpenAudio(kAudioFrequencyHz, kAudioFormat, kAudioChannels, kAudioChunkSize) == -1) {
        reportLine("[ERROR] Mix: ", SDL_GetError());
        return -1;
    }

    window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              kWindowWidth, kWindowHeight, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        logSdlError();
        return -1;
    }
    // No vsync: the game is paced by its own fixed wait after each present.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        logSdlError();
        return -1;
    }

    SDL_Surface* figure = loadPicture(kFigureFile);
    if (figure == nullptr) {
        reportLine("wheres that damn monkey");
        return -1;
    }
    bodyTexture = textureFromPicture(renderer, figure);
    if (bodyTexture == nullptr) {
        logSdlError();
        return -1;
    }

    SDL_Surface* background = loadPicture(kBackgroundFile);
    if (background == nullptr) {
        reportLine("wheres that damn jungle");
        return -1;
    }
    backgroundTexture = textureFromPicture(renderer, background);
    if (backgroundTexture == nullptr) {
        logSdlError();
        return -1;
    }

    // A missing, unreadable or refused sound is no failure: catches are
    // then silent.
    catchSound = loadSound(kCatchSoundFile);

    std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(std::time(nullptr))));
    return 0;
}
