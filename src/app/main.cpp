#include <SDL.h>

#include "app/game.h"

// The command line is accepted and ignored: the game has no options.
int main(int /*argc*/, char* /*argv*/[])
{
    Game game;
    const bool started = game.init() == 0;
    if (started) {
        game.run();
    }
    game.release();
    // A failed start must not look like success to a launcher or a script.
    return started ? 0 : 1;
}
