#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include "app/game.h"

// Textures before the renderer that made them, the renderer before its
// window, the chunk while the audio device is still open (the mixer stops a
// channel still playing it); then the libraries. SDL_Quit also closes the
// audio device. Every call here accepts a handle that was never made.
void Game::release()
{
    SDL_DestroyTexture(bodyTexture);
    bodyTexture = nullptr;
    SDL_DestroyTexture(backgroundTexture);
    backgroundTexture = nullptr;
    Mix_FreeChunk(catchSound);
    catchSound = nullptr;
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    IMG_Quit();
    Mix_Quit();
    SDL_Quit();
}
