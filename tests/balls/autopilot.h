#pragma once

#include <algorithm>

#include "app/game.h"

// Plays the game the way a patient player would: the pointer heads for a
// spot just under the lowest falling ball, at most kPointerStep pixels a
// frame on each axis, so it saves many balls but cannot save them all.
class Autopilot {
public:
    struct Pointer {
        int x, y;
    };

    Pointer next(const Game& game)
    {
        const Ball* lowest = nullptr;
        for (const Ball& ball : game.balls) {
            if (ball.vel.y > 0.0f && (lowest == nullptr || ball.pos.y > lowest->pos.y)) {
                lowest = &ball;
            }
        }
        if (lowest != nullptr) {
            pointer_.x += std::clamp(static_cast<int>(lowest->pos.x) - pointer_.x, -kPointerStep, kPointerStep);
            pointer_.y +=
                std::clamp(static_cast<int>(lowest->pos.y) + 25 - pointer_.y, -kPointerStep, kPointerStep);
        }
        return pointer_;
    }

private:
    static constexpr int kPointerStep = 12;
    Pointer pointer_{400, 400};
};

// Balls that a toss sent up in the update just done.
inline int ballsJustTossed(const Game& game)
{
    return static_cast<int>(
        std::count_if(game.balls.begin(), game.balls.end(), [](const Ball& b) { return b.vel.y == -8.0f; }));
}
