#pragma once

#include <gtest/gtest.h>

#include "app/vec2.h"

// Pinned float results are compared bit for bit. A mismatch prints both
// values with nine significant digits and in hexadecimal, so that a
// difference of one unit in the last place shows for what it is.
testing::AssertionResult sameBits(const char* actualText, const char* expectedText, float actual,
                                  float expected);
testing::AssertionResult sameBits(const char* actualText, const char* expectedText, const Vec2& actual,
                                  const Vec2& expected);

#define EXPECT_SAME_BITS(actual, expected) EXPECT_PRED_FORMAT2(sameBits, actual, expected)
