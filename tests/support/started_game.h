#pragma once

#include "app/game.h"
#include "support/headless.h"
#include "support/scratch_dir.h"

// The game started on the headless drivers in a scratch working directory
// that holds all three assets; released again at the end.
class StartedGame {
public:
    StartedGame()
    {
        dir_.copyAllAssets();
        dir_.enter();
        useHeadlessDrivers();
        started_ = game.init() == 0;
        game.running = true;
    }
    ~StartedGame()
    {
        game.release();
        forgetMixerDevice();
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    bool started() const { return started_; }

    Game game;

private:
    ScratchDir dir_;
    bool started_ = false;
};
