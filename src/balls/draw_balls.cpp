#include <SDL2_gfxPrimitives.h>

#include "app/game.h"
#include "app/pixel.h"
#include "balls/ball.h"

// Later balls are drawn over earlier ones.
void Game::drawBalls() const
{
    for (const Ball& ball : balls) {
        filledCircleRGBA(renderer, toPixel(ball.pos.x), toPixel(ball.pos.y), toPixel(ball.radius),
                         255, 0, 0, 255);
    }
}
