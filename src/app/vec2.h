#pragma once

// A point or a vector in window pixels; y grows downward.
struct Vec2 {
    float x;
    float y;
};
