// Steering of the two hands, compared bit for bit with the 32-bit results.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game.h"

namespace {

struct SteeringCase {
    const char* name;
    int mouseX, mouseY;
    Vec2 left, right;  // both hands after one update from their rest points
};
std::ostream& operator<<(std::ostream& out, const SteeringCase& c) { return out << c.name; }

class Steering : public testing::TestWithParam<SteeringCase> {};

TEST_P(Steering, PutsTheActiveHandOnThePointerWithinReach)
{
    const SteeringCase& c = GetParam();
    Game game;
    game.mouseX = c.mouseX;
    game.mouseY = c.mouseY;
    game.updateHands();

    EXPECT_EQ(game.leftHand.x, c.left.x);
    EXPECT_EQ(game.leftHand.y, c.left.y);
    EXPECT_EQ(game.rightHand.x, c.right.x);
    EXPECT_EQ(game.rightHand.y, c.right.y);
}

// The literals carry nine significant digits: each is the exact float.
INSTANTIATE_TEST_SUITE_P(
    Cases, Steering,
    testing::Values(
        // Never moved: the pointer counts as (0, 0), beyond the reach.
        SteeringCase{"PointerNeverSeen", 0, 0, {131.066055f, 180.25882f}, {600, 480}},
        SteeringCase{"ExactlyAtReachLeft", 126, 184, {126, 184}, {600, 480}},
        SteeringCase{"ExactlyAtReachRight", 677, 184, {200, 480}, {677, 184}},
        SteeringCase{"JustBeyondReach", 125, 184, {125.361343f, 184.479919f}, {600, 480}},
        SteeringCase{"Column400IsTheRightHands", 400, 100, {200, 480}, {400, 100}},
        SteeringCase{"Column399IsTheLeftHands", 399, 300, {399, 300}, {600, 480}},
        SteeringCase{"NegativeColumnIsTheLeftHands", -5, 300, {13.4113464f, 310.684326f}, {600, 480}},
        SteeringCase{"FarCorner", 799, 0, {200, 480}, {670.208069f, 179.010498f}},
        SteeringCase{"OnTheShoulder", 381, 524, {381, 524}, {600, 480}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Steering, TheActiveHandDoesNotRememberWhereItWas)
{
    Game game;
    game.mouseX = 250;
    game.mouseY = 300;
    game.updateHands();
    game.mouseX = 300;
    game.mouseY = 350;
    game.updateHands();
    EXPECT_EQ(game.leftHand.x, 300.0f);
    EXPECT_EQ(game.leftHand.y, 350.0f);
}

TEST(Easing, IdleHandCoversATenthOfTheWayHomeEachFrame)
{
    Game game;
    game.updateHands();  // pointer at (0, 0): left hand pulled onto the reach
    game.mouseX = 600;
    game.mouseY = 480;  // now the right hand steers and the left one eases

    const Vec2 expected[] = {
        {137.959442f, 210.232941f}, {144.163498f, 237.209641f}, {149.747147f, 261.488678f}};
    for (const Vec2& step : expected) {
        game.updateHands();
        EXPECT_EQ(game.leftHand.x, step.x);
        EXPECT_EQ(game.leftHand.y, step.y);
    }
}

// The stopping point is where float rounding leaves the hand; it comes out
// differently with a fused multiply-add or with a multiplication by 0.1.
TEST(Easing, StopsFourUnitsInTheLastPlaceShortOfTheRestPoint)
{
    Game game;
    game.updateHands();
    game.mouseX = 600;
    game.mouseY = 480;

    int lastFrameXMoved = 0;
    int lastFrameYMoved = 0;
    for (int frame = 1; frame <= 400; ++frame) {
        const Vec2 before = game.leftHand;
        game.updateHands();
        if (game.leftHand.x != before.x) {
            lastFrameXMoved = frame;
        }
        if (game.leftHand.y != before.y) {
            lastFrameYMoved = frame;
        }
    }

    auto fourUlpsBelow = [](float value) {
        for (int i = 0; i < 4; ++i) {
            value = std::nextafter(value, 0.0f);
        }
        return value;
    };
    EXPECT_EQ(lastFrameXMoved, 130);
    EXPECT_EQ(lastFrameYMoved, 138);
    EXPECT_EQ(game.leftHand.x, fourUlpsBelow(200.0f));
    EXPECT_EQ(game.leftHand.y, fourUlpsBelow(480.0f));
}

TEST(Easing, AHandOnItsRestPointStaysExactlyThere)
{
    Game game;
    game.mouseX = 100;
    game.mouseY = 400;
    for (int frame = 0; frame < 50; ++frame) {
        game.updateHands();
    }
    EXPECT_EQ(game.rightHand.x, 600.0f);
    EXPECT_EQ(game.rightHand.y, 480.0f);
}

TEST(Easing, RolesSwapInTheFrameThePointerCrossesColumn400)
{
    Game game;
    game.mouseX = 399;
    game.mouseY = 300;
    game.updateHands();
    game.mouseX = 400;
    game.updateHands();

    EXPECT_EQ(game.rightHand.x, 400.0f) << "the newly active hand jumps without easing";
    EXPECT_EQ(game.rightHand.y, 300.0f);
    // The newly idle hand eases from where it was last placed.
    EXPECT_EQ(game.leftHand.x, (200.0f - 399.0f) / 10.0f + 399.0f);
    EXPECT_EQ(game.leftHand.y, (480.0f - 300.0f) / 10.0f + 300.0f);
}

}  // namespace
