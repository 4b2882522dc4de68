// The colour measures the background is held to, against published values.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "assets/colour_vision.h"

namespace {

struct DifferenceCase {
    const char* name;
    Lab first, second;
    double expected;
};

void PrintTo(const DifferenceCase& c, std::ostream* out) { *out << c.name; }

class Ciede2000 : public ::testing::TestWithParam<DifferenceCase> {};

// Rows of the test data that Sharma, Wu and Dalal published with the formula;
// the near-neutral pairs cross the hue wrap-around, where slips are common.
TEST_P(Ciede2000, MatchesThePublishedDifference)
{
    const DifferenceCase& c = GetParam();
    EXPECT_NEAR(ciede2000(c.first, c.second), c.expected, 5e-5);
    EXPECT_NEAR(ciede2000(c.second, c.first), c.expected, 5e-5) << "the difference is symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    SharmaPairs, Ciede2000,
    ::testing::Values(DifferenceCase{"BlueChroma", {50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
                      DifferenceCase{"NeutralToGreenYellow", {50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
                      DifferenceCase{"HueAcrossZeroBelow", {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
                      DifferenceCase{"HueAcrossZeroAbove", {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
                      DifferenceCase{"HueAcrossNinety", {50.0, -0.001, 2.49}, {50.0, 0.0011, -2.49}, 4.7461},
                      DifferenceCase{"LargeDifference", {50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
                      DifferenceCase{"UnitStepInHue", {50.0, 2.5, 0.0}, {50.0, 3.1736, 0.5854}, 1.0},
                      DifferenceCase{"Greens", {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
                      DifferenceCase{"PaleNeutrals", {90.8027, -2.0831, 1.441}, {91.1528, -1.6435, 0.0447}, 1.4441},
                      DifferenceCase{"NearBlack", {2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return std::string(info.param.name); });

TEST(Contrast, MatchesTheWcagFiguresForTheBallsRed)
{
    const LinearRgb red = linearFromSrgb(255, 0, 0);
    EXPECT_NEAR(contrastRatio(linearFromSrgb(255, 255, 255), linearFromSrgb(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(red, linearFromSrgb(255, 255, 255)), 3.998, 5e-4);
    EXPECT_NEAR(contrastRatio(linearFromSrgb(0, 0, 0), red), 5.252, 5e-4);
    EXPECT_NEAR(relativeLuminance(linearFromSrgb(128, 128, 128)), 0.2158605, 1e-6)
        << "mid grey goes through the sRGB curve, not a straight line";
}

TEST(Lab, PutsTheSrgbPrimariesWhereTheyBelong)
{
    const Lab white = labFromLinear(linearFromSrgb(255, 255, 255));
    EXPECT_NEAR(white.l, 100.0, 1e-3);
    EXPECT_NEAR(white.a, 0.0, 1e-3);
    EXPECT_NEAR(white.b, 0.0, 1e-3);
    const Lab red = labFromLinear(linearFromSrgb(255, 0, 0));
    EXPECT_NEAR(red.l, 53.24, 0.01);
    EXPECT_NEAR(red.a, 80.09, 0.01);
    EXPECT_NEAR(red.b, 67.20, 0.01);
}

// What makes the ball hard to see for red-green dichromats: its red turns
// to an olive yellow, a protanope's darker than the red itself and a
// deuteranope's lighter, while for a blue-yellow dichromat it stays red.
// White stays white for everyone.
TEST(SeenWith, TurnsTheBallsRedOliveForRedGreenDichromatsOnly)
{
    const LinearRgb red = linearFromSrgb(255, 0, 0);
    EXPECT_LT(relativeLuminance(seenWith(Vision::Protanopia, red)), 0.6 * relativeLuminance(red));
    EXPECT_GT(relativeLuminance(seenWith(Vision::Deuteranopia, red)), 1.2 * relativeLuminance(red))
        << "a deuteranope's olive is lighter than the red";
    for (Vision vision : {Vision::Protanopia, Vision::Deuteranopia}) {
        const Lab seen = labFromLinear(seenWith(vision, red));
        EXPECT_GT(seen.b, 2.0 * std::abs(seen.a)) << visionName(vision) << " sees the red as a yellow";
    }
    const Lab tritan = labFromLinear(seenWith(Vision::Tritanopia, red));
    EXPECT_LT(ciede2000(tritan, labFromLinear(red)), 5.0);
    for (Vision vision : kVisions) {
        EXPECT_NEAR(relativeLuminance(seenWith(vision, {1.0, 1.0, 1.0})), 1.0, 1e-5) << visionName(vision);
    }
}

}  // namespace
