#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <vector>

#include "app/figure_points.h"
#include "app/vec2.h"
#include "balls/ball.h"

// The one state object of the game: every handle, the hands and the balls.
// Its operations live in the folder of the subsystem that owns them.
class Game {
public:
    Game() = default;
    // It owns raw SDL handles; a copy would free them twice.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Start-up (src/app): 0 when everything is up, -1 after one report line.
    int init();
    // The release sequence (src/app): frees whatever init made, in a fixed
    // order, and shuts the libraries down. Safe after a partial init.
    void release();

    // The frame loop (src/loop): frames until the window is closed.
    void run();
    // One frame without the pacing wait: events, updates, drawing, present.
    void frame();

    // Hands (src/hands).
    void updateHands();
    void drawHand(const Vec2& hand) const;
    void drawArm(const Vec2& hand, const Vec2& shoulder) const;

    // Balls (src/balls).
    void spawnTick();
    void updateBalls();
    void drawBalls() const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Event event{};
    SDL_Texture* bodyTexture = nullptr;
    SDL_Texture* backgroundTexture = nullptr;
    Mix_Chunk* catchSound = nullptr;
    int mouseX = 0;
    int mouseY = 0;
    Vec2 leftHand = leftRest;
    Vec2 rightHand = rightRest;
    std::vector<Ball> balls;
    int spawnCounter = 0;
    bool running = false;

private:
    void pumpEvents();
    void drawScene() const;
};

// Writes "[ERROR] SDL: " and SDL's error text as one line on standard error.
void logSdlError();
