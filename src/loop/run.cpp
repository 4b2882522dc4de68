#include <SDL.h>

#include "app/figure_points.h"
#include "app/game.h"

namespace {

constexpr Uint32 kFrameDelayMs = 15;

constexpr Uint8 kClearGrey = 216;
constexpr SDL_Rect kFigureRect{300, 450, 200, 150};

}  // namespace

void Game::run()
{
    running = true;
    // The test comes after the frame: the frame that takes the quit event is
    // still finished, and at least one frame always runs.
    do {
        frame();
        SDL_Delay(kFrameDelayMs);
    } while (running);
}

void Game::frame()
{
    pumpEvents();
    spawnTick();
    drawScene();
    updateHands();
    updateBalls();
    drawHand(leftHand);
    drawArm(leftHand, leftShoulder);
    drawHand(rightHand);
    drawArm(rightHand, rightShoulder);
    drawBalls();
    SDL_RenderPresent(renderer);
}

void Game::pumpEvents()
{
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            // Whatever is queued behind the quit stays unhandled.
            running = false;
            return;
        }
        if (event.type == SDL_MOUSEMOTION) {
            // SDL's current pointer position, not the one the event carries.
            SDL_GetMouseState(&mouseX, &mouseY);
        }
    }
}

void Game::drawScene() const
{
    SDL_SetRenderDrawColor(renderer, kClearGrey, kClearGrey, kClearGrey, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, backgroundTexture, nullptr, nullptr);
    SDL_RenderCopy(renderer, bodyTexture, nullptr, &kFigureRect);
}
