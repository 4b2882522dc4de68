#pragma once

// How a colour looks to players with each kind of colour vision, and how far
// two colours stand apart: the measures the background is held to, so that
// the red ball stands out everywhere it flies.

#include <array>
#include <string>

struct LinearRgb {
    double r, g, b;  // linear light, 0 to 1
};

struct Lab {
    double l, a, b;  // CIE 1976 L*a*b*, D65 white
};

enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };

// An 8-bit sRGB channel decoded to linear light (IEC 61966-2-1).
double linearFromSrgb(int channel);
LinearRgb linearFromSrgb(int r, int g, int b);

// The colour as a player with the given vision sees it: Machado, Oliveira and
// Fernandes (2009), severity 1, applied to linear RGB and clipped to 0..1.
LinearRgb seenWith(Vision vision, const LinearRgb& colour);

// WCAG 2.1 relative luminance and the contrast ratio of two colours, 1 to 21.
double relativeLuminance(const LinearRgb& colour);
double contrastRatio(const LinearRgb& first, const LinearRgb& second);

// CIE L*a*b* of a linear sRGB colour, and the CIEDE2000 colour difference
// (Sharma, Wu and Dalal 2005, with kL = kC = kH = 1).
Lab labFromLinear(const LinearRgb& colour);
double ciede2000(const Lab& first, const Lab& second);

std::string visionName(Vision vision);
inline constexpr std::array<Vision, 4> kVisions{Vision::Normal, Vision::Protanopia, Vision::Deuteranopia,
                                                Vision::Tritanopia};
