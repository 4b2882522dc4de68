#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "app/game.h"
#include "support/started_game.h"

// Count balls spread over the upper part of the window, where no hand is
// and none will reach the bottom within a frame.
inline std::vector<Ball> ballsInTheAir(std::size_t count)
{
    std::vector<Ball> balls;
    balls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = static_cast<float>(20 + (i * 37) % 760);
        const auto y = static_cast<float>(20 + (i * 53) % 380);
        balls.push_back(Ball{{x, y}, {(i % 2 == 0) ? 2.5f : -3.0f, 1.5f}, 10.0f});
    }
    return balls;
}
