// The cups and arms, drawn by the real SDL2_gfx on a software renderer.
// Which figure lies on top of which is the frame's affair: the frame-loop
// tests hold that order.
#include <SDL2_gfxPrimitives.h>
#include <gtest/gtest.h>

#include "app/game.h"
#include "support/software_canvas.h"

namespace {

struct Line {
    Sint16 x1, y1, x2, y2;
};

// Draws a figure the way it must come out: every stroke's black outline
// first, then its brown fill, at the given integer pixel points.
void drawExpectedFigure(SDL_Renderer* renderer, const Line& first, const Line& second)
{
    for (const Line& line : {first, second}) {
        thickLineRGBA(renderer, line.x1, line.y1, line.x2, line.y2, 6, 0, 0, 0, 255);
    }
    for (const Line& line : {first, second}) {
        thickLineRGBA(renderer, line.x1, line.y1, line.x2, line.y2, 3, 99, 80, 50, 255);
    }
}

class Figures : public testing::Test {
protected:
    Figures() { game.renderer = drawn.renderer(); }
    ~Figures() override { game.renderer = nullptr; }

    void expectSamePixels() const
    {
        const std::vector<Uint32> actual = drawn.snapshot();
        const std::vector<Uint32> wanted = expected.snapshot();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            differing += actual[i] != wanted[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "pixels that differ from the expected figure";
    }

    SoftwareCanvas drawn;
    SoftwareCanvas expected;
    Game game;
};

TEST_F(Figures, CupIsABrownVWithABlackBorderRisingFromTheHandPoint)
{
    game.drawHand(Vec2{200.0f, 480.0f});

    // Along the middle of the right stroke, from (200, 480) to (230, 450).
    EXPECT_EQ(drawn.pixel(215, 465), kBrown);
    // On both sides the fill gives way to the outline.
    EXPECT_EQ(drawn.pixel(218, 465), kBlack);
    EXPECT_EQ(drawn.pixel(209, 465), kBlack);
    // Well clear of the stroke, and inside the V, nothing is drawn.
    EXPECT_EQ(drawn.pixel(223, 465), drawn.background());
    EXPECT_EQ(drawn.pixel(200, 460), drawn.background());
    // The left stroke, to (170, 450).
    EXPECT_EQ(drawn.pixel(185, 465), kBrown);
    EXPECT_EQ(drawn.pixel(190, 465), kBlack);
    EXPECT_EQ(drawn.pixel(181, 465), kBlack);
}

struct FigureCase {
    const char* name;
    Vec2 point;     // the hand
    Vec2 shoulder;  // unused for a cup
    bool arm;
    Line first, second;  // the strokes that must be drawn
};
std::ostream& operator<<(std::ostream& out, const FigureCase& c) { return out << c.name; }

class FigurePixels : public Figures, public testing::WithParamInterface<FigureCase> {};

TEST_P(FigurePixels, MatchesTheStrokesAtTheirTruncatedPoints)
{
    const FigureCase& c = GetParam();
    if (c.arm) {
        game.drawArm(c.point, c.shoulder);
    } else {
        game.drawHand(c.point);
    }
    drawExpectedFigure(expected.renderer(), c.first, c.second);
    expectSamePixels();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigurePixels,
    testing::Values(
        FigureCase{"CupAtRest", {200, 480}, {}, false, {200, 480, 230, 450}, {200, 480, 170, 450}},
        // The tips are formed in float and truncated as whole points.
        FigureCase{"CupAtFractionalPoint", {199.999939f, 479.999878f}, {}, false,
                   {199, 479, 229, 449}, {199, 479, 169, 449}},
        // Truncation toward zero: 10.5 - 30 is drawn at -19, not -20.
        FigureCase{"CupTipLeftOfTheWindow", {10.5f, 200.0f}, {}, false,
                   {10, 200, 40, 170}, {10, 200, -19, 170}},
        FigureCase{"CupWithTipsOffTheTop", {0.0f, 10.0f}, {}, false,
                   {0, 10, 30, -20}, {0, 10, -30, -20}},
        // Hand left of its shoulder: the elbow goes out to the left.
        FigureCase{"LeftArmAtRest", {200, 480}, {381, 524}, true,
                   {200, 480, 260, 502}, {381, 524, 260, 502}},
        // Hand right of its shoulder: the elbow drops below the midpoint.
        FigureCase{"RightArmAtRest", {600, 480}, {422, 524}, true,
                   {600, 480, 511, 532}, {422, 524, 511, 532}},
        // Same x: not left of the shoulder, so the elbow drops.
        FigureCase{"HandStraightAboveShoulder", {381, 300}, {381, 524}, true,
                   {381, 300, 381, 442}, {381, 524, 381, 442}},
        // The rule is not mirrored: the right arm bends left too.
        FigureCase{"RightHandLeftOfItsShoulder", {410, 300}, {422, 524}, true,
                   {410, 300, 386, 412}, {422, 524, 386, 412}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Figures, TruncationTowardZeroIsVisibleAtTheWindowEdge)
{
    // Were -19.5 floored to -20 the visible part of the stroke would differ;
    // this keeps the cup case above from passing whichever way it rounds.
    drawExpectedFigure(drawn.renderer(), {10, 200, 40, 170}, {10, 200, -19, 170});
    drawExpectedFigure(expected.renderer(), {10, 200, 40, 170}, {10, 200, -20, 170});
    EXPECT_NE(drawn.snapshot(), expected.snapshot());
}

}  // namespace
