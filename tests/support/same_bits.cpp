/*
 * Compares floats by bit pattern and words the gtest failure when they differ. Both sameBits
 * overloads reduce their values through bitsOf, and only a difference leads to mismatch, where the
 * value's type picks the matching exactly. The expression texts passed in head the two lines of
 * the message.
 */
#include "support/same_bits.h"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string exactly(float value)
{
    std::ostringstream out;
    out << std::setprecision(9) << value << " (" << std::hexfloat << value << ")";
    return out.str();
}

std::string exactly(const Vec2& point) { return "{" + exactly(point.x) + ", " + exactly(point.y) + "}"; }

template <typename Value>
testing::AssertionResult mismatch(const char* actualText, const char* expectedText, const Value& actual,
                                  const Value& expected)
{
    return testing::AssertionFailure() << actualText << " is " << exactly(actual) << "\n"
                                       << expectedText << " is " << exactly(expected);
}

}  // namespace

testing::AssertionResult sameBits(const char* actualText, const char* expectedText, float actual,
                                  float expected)
{
    // Unlike ==, this tells 0.0f from -0.0f (0x00000000 against 0x80000000) and accepts a NaN with
    // identical bits.
    if (bitsOf(actual) == bitsOf(expected)) {
        return testing::AssertionSuccess();
    }
    return mismatch(actualText, expectedText, actual, expected);
}

testing::AssertionResult sameBits(const char* actualText, const char* expectedText, const Vec2& actual,
                                  const Vec2& expected)
{
    if (bitsOf(actual.x) == bitsOf(expected.x) && bitsOf(actual.y) == bitsOf(expected.y)) {
        return testing::AssertionSuccess();
    }
    return mismatch(actualText, expectedText, actual, expected);
}
