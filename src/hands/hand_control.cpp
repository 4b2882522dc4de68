#include <cmath>

#include "app/figure_points.h"
#include "app/game.h"
#include "app/vec2.h"

namespace {

// Mouse columns from here on steer the right hand.
constexpr int kFirstRightHandColumn = 400;
// The greatest distance of the steered hand from its shoulder, in pixels.
constexpr float kReach = 425.0f;
// An idle hand covers one tenth of its remaining way home per frame.
constexpr float kEasingDivisor = 10.0f;

// The steered hand sits on the pointer, pulled back onto the reach circle
// along the shoulder-to-pointer ray when the pointer is farther away.
Vec2 heldWithinReach(const Vec2& target, const Vec2& shoulder)
{
    const float dx = target.x - shoulder.x;
    const float dy = target.y - shoulder.y;
    const float squared = (dx * dx) + (dy * dy);
    // The one double-precision step; rounding it back to float gives the
    // correctly rounded float root.
    const auto distance = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    if (distance > kReach) {
        return Vec2{(dx / distance * kReach) + shoulder.x, (dy / distance * kReach) + shoulder.y};
    }
    return target;
}

// Divided by 10 rather than multiplied by 0.1: 0.1 has no exact float, and
// the two give different bits on the way home.
void easeToward(Vec2& hand, const Vec2& rest)
{
    hand.x = (rest.x - hand.x) / kEasingDivisor + hand.x;
    hand.y = (rest.y - hand.y) / kEasingDivisor + hand.y;
}

}  // namespace

void Game::updateHands()
{
    const Vec2 pointer{static_cast<float>(mouseX), static_cast<float>(mouseY)};
    if (mouseX < kFirstRightHandColumn) {
        leftHand = heldWithinReach(pointer, leftShoulder);
        easeToward(rightHand, rightRest);
    } else {
        rightHand = heldWithinReach(pointer, rightShoulder);
        easeToward(leftHand, leftRest);
    }
}
