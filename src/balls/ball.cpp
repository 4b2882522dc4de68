/*
 * Converts a ball's float circle to whole pixels.
 */
#include "balls/ball.h"

#include "app/pixel.h"

SDL_Rect Ball::bounds() const
{
    // Independent of position: radius 10 always gives 20.
    const int size = truncateToInt(radius + radius);
    return SDL_Rect{truncateToInt(pos.x - radius), truncateToInt(pos.y - radius), size, size};
}
