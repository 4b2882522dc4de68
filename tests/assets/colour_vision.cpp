/*
 * Measures colours in three stages. An 8-bit sRGB colour is decoded to linear light, optionally
 * passed through a 3 x 3 matrix that imitates a form of dichromacy, then reduced to a luminance
 * for contrastRatio or to a Lab triple for ciede2000. Every function depends on its arguments
 * alone, so nothing has to be set up first. The order of the stages does matter: the matrices and
 * the luminance weights expect linear values, not encoded channels.
 */
#include "colour_vision.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Matrix = std::array<std::array<double, 3>, 3>;

// Severity 1 rows of the paper's table: full dichromacy.
constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{{{1.255528, -0.076749, -0.178779},
                              {-0.078411, 0.930809, 0.147602},
                              {0.004733, 0.691367, 0.303900}}};

// The coefficients of each matrix row add up to 1 within rounding, so greys and white pass through
// almost unchanged.
LinearRgb applied(const Matrix& m, const LinearRgb& c)
{
    // Some coefficients are negative, so a valid colour can leave the range: pure red through
    // kProtanopia gives -0.003882 for blue, which becomes 0.
    const auto row = [&](int i) { return std::clamp(m[i][0] * c.r + m[i][1] * c.g + m[i][2] * c.b, 0.0, 1.0); };
    return {row(0), row(1), row(2)};
}

double degrees(double radians) { return radians * 180.0 / kPi; }
double radians(double degrees) { return degrees * kPi / 180.0; }

// Hue angle in degrees, 0 to 360; a colour without chroma has hue 0.
double hue(double b, double a)
{
    // A signed zero could make atan2(0, -0) answer 180 degrees, so the colour without chroma is
    // settled before the call.
    if (a == 0.0 && b == 0.0) {
        return 0.0;
    }
    const double h = degrees(std::atan2(b, a));
    // atan2 answers -180 to 180; b = -1 with a = 0 gives -90, returned as 270.
    return h < 0.0 ? h + 360.0 : h;
}

}  // namespace

double linearFromSrgb(int channel)
{
    const double c = channel / 255.0;
    // Channels 0 to 10 take the straight segment (10 / 255 is 0.0392), and 11 upwards the power
    // curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

LinearRgb linearFromSrgb(int r, int g, int b) { return {linearFromSrgb(r), linearFromSrgb(g), linearFromSrgb(b)}; }

LinearRgb seenWith(Vision vision, const LinearRgb& colour)
{
    switch (vision) {
    case Vision::Protanopia:
        return applied(kProtanopia, colour);
    case Vision::Deuteranopia:
        return applied(kDeuteranopia, colour);
    case Vision::Tritanopia:
        return applied(kTritanopia, colour);
    case Vision::Normal:
        break;
    }
    return colour;
}

double relativeLuminance(const LinearRgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

double contrastRatio(const LinearRgb& first, const LinearRgb& second)
{
    // The added 0.05 keeps the divisor above zero for black: white against black is 1.05 / 0.05 =
    // 21.
    const double a = relativeLuminance(first) + 0.05;
    const double b = relativeLuminance(second) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

Lab labFromLinear(const LinearRgb& c)
{
    // sRGB primaries to XYZ, each divided by the D65 white's own X, Y or Z.
    const double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
    // The straight piece meets the cube root at kEpsilon. Black gives f = 16 / 116 and so L = 0;
    // white gives f = 1 on all three axes, so L = 100 and a = b = 0.
    const auto f = [](double t) {
        constexpr double kEpsilon = 216.0 / 24389.0;
        constexpr double kKappa = 24389.0 / 27.0;
        return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double ciede2000(const Lab& first, const Lab& second)
{
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double meanC7 = std::pow((c1 + c2) / 2.0, 7.0);
    // Near grey, g approaches 0.5 and stretches a by up to 1.5; at high chroma it fades to 0.
    const double g = 0.5 * (1.0 - std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double cp1 = std::hypot(a1, first.b);
    const double cp2 = std::hypot(a2, second.b);
    const double hp1 = hue(first.b, a1);
    const double hp2 = hue(second.b, a2);

    const double deltaL = second.l - first.l;
    const double deltaC = cp2 - cp1;
    double deltaHue = 0.0;
    if (cp1 * cp2 != 0.0) {
        deltaHue = hp2 - hp1;
        // Takes the short way round the circle: from 350 to 10 the raw -340 becomes 20.
        if (deltaHue > 180.0) {
            deltaHue -= 360.0;
        } else if (deltaHue < -180.0) {
            deltaHue += 360.0;
        }
    }
    const double deltaH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(radians(deltaHue / 2.0));

    const double meanL = (first.l + second.l) / 2.0;
    const double meanCp = (cp1 + cp2) / 2.0;
    // A neutral colour has hue 0, so the undivided sum is simply the other colour's hue.
    double meanHue = hp1 + hp2;
    if (cp1 * cp2 != 0.0) {
        if (std::abs(hp1 - hp2) <= 180.0) {
            meanHue /= 2.0;
        } else {
            // The mean must lie on the shorter arc: 340 and 10 give 355, while 350 and 20 give 5.
            meanHue = hp1 + hp2 < 360.0 ? (hp1 + hp2 + 360.0) / 2.0 : (hp1 + hp2 - 360.0) / 2.0;
        }
    }
    const double t = 1.0 - 0.17 * std::cos(radians(meanHue - 30.0)) + 0.24 * std::cos(radians(2.0 * meanHue)) +
                     0.32 * std::cos(radians(3.0 * meanHue + 6.0)) - 0.20 * std::cos(radians(4.0 * meanHue - 63.0));
    const double deltaTheta = 30.0 * std::exp(-std::pow((meanHue - 275.0) / 25.0, 2.0));
    const double meanCp7 = std::pow(meanCp, 7.0);
    const double rc = 2.0 * std::sqrt(meanCp7 / (meanCp7 + std::pow(25.0, 7.0)));
    const double lOffset2 = (meanL - 50.0) * (meanL - 50.0);
    const double sl = 1.0 + 0.015 * lOffset2 / std::sqrt(20.0 + lOffset2);
    const double sc = 1.0 + 0.045 * meanCp;
    const double sh = 1.0 + 0.015 * meanCp * t;
    const double rt = -std::sin(radians(2.0 * deltaTheta)) * rc;
    const double l = deltaL / sl;
    const double c = deltaC / sc;
    const double h = deltaH / sh;
    // Swapping the colours flips the sign of both c and h, so their product, and the result, stay
    // the same.
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

std::string visionName(Vision vision)
{
    switch (vision) {
    case Vision::Protanopia:
        return "Protanopia";
    case Vision::Deuteranopia:
        return "Deuteranopia";
    case Vision::Tritanopia:
        return "Tritanopia";
    case Vision::Normal:
        break;
    }
    return "Normal";
}
