#pragma once

#include <SDL_rect.h>

#include "app/vec2.h"

// A falling ball. Velocity is in pixels per frame; positive vel.y falls.
struct Ball {
    Vec2 pos;
    Vec2 vel;
    float radius;

    // The integer square around the ball that the catch boxes test against.
    [[nodiscard]] SDL_Rect bounds() const;
};
