#pragma once

#include "app/vec2.h"

// Where the figure sprite's shoulders sit in the window. They are not
// symmetric about the centre line x = 400; the rest points are.
inline constexpr Vec2 leftShoulder{381.0f, 524.0f};
inline constexpr Vec2 rightShoulder{422.0f, 524.0f};

// Where an idle hand drifts back to.
inline constexpr Vec2 leftRest{200.0f, 480.0f};
inline constexpr Vec2 rightRest{600.0f, 480.0f};
