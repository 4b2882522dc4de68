#include <SDL2_gfxPrimitives.h>

#include "app/game.h"
#include "app/pixel.h"
#include "app/vec2.h"

namespace {

struct Colour {
    Uint8 r, g, b, a;
};

constexpr Colour kOutlineColour{0, 0, 0, 255};
constexpr Colour kFillColour{99, 80, 50, 255};
constexpr Uint8 kOutlineWidth = 6;
constexpr Uint8 kFillWidth = 3;

// Each cup tip sits this far to the side of and above the hand point.
constexpr float kCupTipOffset = 30.0f;
constexpr float kHalf = 0.5f;
// How far the elbow is pushed off the hand-shoulder midpoint.
constexpr float kElbowOffset = 30.0f;

struct PixelPoint {
    Sint16 x, y;
};

PixelPoint toPixelPoint(const Vec2& point) { return PixelPoint{toPixel(point.x), toPixel(point.y)}; }

struct Stroke {
    PixelPoint from, to;
};

void drawLine(SDL_Renderer* renderer, const Stroke& stroke, Uint8 width, const Colour& colour)
{
    thickLineRGBA(renderer, stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y, width,
                  colour.r, colour.g, colour.b, colour.a);
}

// Both outlines go down before either fill, so where the two strokes meet
// the brown runs on unbroken and the black shows only at the border.
void drawBorderedPair(SDL_Renderer* renderer, const Stroke& first, const Stroke& second)
{
    drawLine(renderer, first, kOutlineWidth, kOutlineColour);
    drawLine(renderer, second, kOutlineWidth, kOutlineColour);
    drawLine(renderer, first, kFillWidth, kFillColour);
    drawLine(renderer, second, kFillWidth, kFillColour);
}

}  // namespace

void Game::drawHand(const Vec2& hand) const
{
    // The tips are formed in float and truncated as whole points.
    const Vec2 rightTip{hand.x + kCupTipOffset, hand.y - kCupTipOffset};
    const Vec2 leftTip{hand.x - kCupTipOffset, hand.y - kCupTipOffset};
    const PixelPoint handPixel = toPixelPoint(hand);
    drawBorderedPair(renderer, Stroke{handPixel, toPixelPoint(rightTip)},
                     Stroke{handPixel, toPixelPoint(leftTip)});
}

void Game::drawArm(const Vec2& hand, const Vec2& shoulder) const
{
    const Vec2 middle{((hand.x - shoulder.x) * kHalf) + shoulder.x,
                      ((hand.y - shoulder.y) * kHalf) + shoulder.y};
    // The same rule on both sides, not mirrored: a hand left of its shoulder
    // bends the elbow out to the left, any other hand bends it downward.
    const Vec2 elbow = shoulder.x > hand.x ? Vec2{middle.x - kElbowOffset, middle.y}
                                           : Vec2{middle.x, middle.y + kElbowOffset};
    const PixelPoint elbowPixel = toPixelPoint(elbow);
    drawBorderedPair(renderer, Stroke{toPixelPoint(hand), elbowPixel},
                     Stroke{toPixelPoint(shoulder), elbowPixel});
}
