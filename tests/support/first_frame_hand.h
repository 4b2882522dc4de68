#pragma once

#include "app/vec2.h"

// Where the left hand lands in the first frame when the pointer was never
// seen: the pointer counts as (0, 0), beyond the reach, and the hand is
// pulled onto the reach around its shoulder. Nine significant digits: the
// exact float.
constexpr Vec2 kLeftHandFromOrigin{131.066055f, 180.25882f};
