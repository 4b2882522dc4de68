// Steering of the two hands, compared bit for bit with the 32-bit results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/game.h"
#include "support/first_frame_hand.h"
#include "support/same_bits.h"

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

    EXPECT_SAME_BITS(game.leftHand, c.left);
    EXPECT_SAME_BITS(game.rightHand, c.right);
}

// The literals carry nine significant digits: each is the exact float.
INSTANTIATE_TEST_SUITE_P(
    Cases, Steering,
    testing::Values(
        // Never moved: the pointer counts as (0, 0), beyond the reach.
        SteeringCase{"PointerNeverSeen", 0, 0, kLeftHandFromOrigin, {600, 480}},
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
    EXPECT_SAME_BITS(game.leftHand, (Vec2{300.0f, 350.0f}));
}

struct EasingCase {
    const char* name;
    int mouseX, mouseY;        // where the left hand was steered before it went idle
    std::vector<Vec2> frames;  // the idle left hand after each frame
};
std::ostream& operator<<(std::ostream& out, const EasingCase& c) { return out << c.name; }

class EasingFromAPoint : public testing::TestWithParam<EasingCase> {};

TEST_P(EasingFromAPoint, IdleHandCoversATenthOfTheWayHomeEachFrame)
{
    const EasingCase& c = GetParam();
    Game game;
    game.mouseX = c.mouseX;
    game.mouseY = c.mouseY;
    game.updateHands();
    game.mouseX = 600;
    game.mouseY = 480;  // now the right hand steers and the left one eases

    for (std::size_t frame = 0; frame < c.frames.size(); ++frame) {
        game.updateHands();
        EXPECT_SAME_BITS(game.leftHand, c.frames[frame]) << "frame " << frame + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EasingFromAPoint,
    testing::Values(
        // Pulled onto the reach from (0, 0), the pointer never seen.
        EasingCase{"FromWhereTheUnseenPointerPutIt", 0, 0,
                   {{137.959442f, 210.232941f}, {144.163498f, 237.209641f}, {149.747147f, 261.488678f}}},
        // From (162.032715, 159.749664) the tenth of the way in y rounds
        // differently when it is taken as a multiplication by 0.1, in float
        // or in double: 191.774704 instead.
        EasingCase{"FromAPointWhereATimesPointOneRoundsOtherwise", 66, 0, {{165.829437f, 191.774689f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stopping point is where float rounding leaves the hand; a fused
// multiply-add by 0.1 stops a frame sooner in y. A plain multiplication by
// 0.1 stops at the same point: the easing case from the pointer at (66, 0)
// is the one that tells it apart.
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
    EXPECT_SAME_BITS(game.leftHand, (Vec2{fourUlpsBelow(200.0f), fourUlpsBelow(480.0f)}));
}

TEST(Easing, AHandOnItsRestPointStaysExactlyThere)
{
    Game game;
    game.mouseX = 100;
    game.mouseY = 400;
    for (int frame = 0; frame < 50; ++frame) {
        game.updateHands();
    }
    EXPECT_SAME_BITS(game.rightHand, rightRest);
}

TEST(Easing, RolesSwapInTheFrameThePointerCrossesColumn400)
{
    Game game;
    game.mouseX = 399;
    game.mouseY = 300;
    game.updateHands();
    game.mouseX = 400;
    game.updateHands();

    EXPECT_SAME_BITS(game.rightHand, (Vec2{400.0f, 300.0f})) << "the newly active hand jumps without easing";
    // The newly idle hand eases from where it was last placed.
    EXPECT_SAME_BITS(game.leftHand,
                     (Vec2{(200.0f - 399.0f) / 10.0f + 399.0f, (480.0f - 300.0f) / 10.0f + 300.0f}));
}

}  // namespace
