#pragma once

// Sizes and speeds shared by the spawning, updating and drawing of balls.
// Speeds are in pixels per frame.
inline constexpr float kBallRadius = 10.0f;

// Spawn and toss both pick a sideways speed as k / 200 + 2 with k = rand() % 1000.
inline constexpr int kSidewaysSpeedSteps = 1000;
inline constexpr float kSidewaysSpeedDivisor = 200.0f;
inline constexpr float kSidewaysSpeedBase = 2.0f;
