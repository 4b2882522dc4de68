// The background against the ball's red, for every kind of colour vision:
// wherever a ball can fly (all of the window but the figure's rectangle) it
// must stand out by lightness and must not have look-alikes in the picture.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <ostream>

#include "assets/colour_vision.h"
#include "support/scratch_dir.h"

namespace {

// Where the figure sprite covers the background; balls fly everywhere else.
constexpr SDL_Rect kFigure{300, 450, 200, 150};
// Colours closer than this to the ball pass for one.
constexpr double kLookAlikeDifference = 20.0;
// The frame's clear colour, which shows through wherever the picture is not
// opaque.
constexpr int kClearGrey = 216;
// The share of the background allowed to miss either mark.
constexpr double kAllowedShare = 0.01;

// A pixel of the picture as the window shows it, over the clear colour.
LinearRgb shown(const Uint8* rgba)
{
    const auto over = [&](int channel) { return (rgba[channel] * rgba[3] + kClearGrey * (255 - rgba[3]) + 127) / 255; };
    return linearFromSrgb(over(0), over(1), over(2));
}

struct Shares {
    double lowContrast = 0.0;  // below the needed contrast ratio
    double lookAlike = 0.0;    // within kLookAlikeDifference of the ball
};

class Background {
public:
    Background()
    {
        SDL_Surface* loaded = IMG_Load(assetPath("jungle.png").c_str());
        if (loaded != nullptr) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Background() { SDL_FreeSurface(surface_); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    const SDL_Surface* surface() const { return surface_; }

    Shares measured(Vision vision, double neededContrast) const
    {
        const LinearRgb ball = seenWith(vision, linearFromSrgb(255, 0, 0));
        const Lab ballLab = labFromLinear(ball);
        long pixels = 0;
        long lowContrast = 0;
        long lookAlike = 0;
        for (int y = 0; y < surface_->h; ++y) {
            const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
            for (int x = 0; x < surface_->w; ++x) {
                const SDL_Point point{x, y};
                if (SDL_PointInRect(&point, &kFigure)) {
                    continue;
                }
                const LinearRgb seen = seenWith(vision, shown(row + 4 * x));
                ++pixels;
                lowContrast += contrastRatio(seen, ball) < neededContrast ? 1 : 0;
                lookAlike += ciede2000(labFromLinear(seen), ballLab) <= kLookAlikeDifference ? 1 : 0;
            }
        }
        return {double(lowContrast) / double(pixels), double(lookAlike) / double(pixels)};
    }

private:
    SDL_Surface* surface_ = nullptr;
};

struct VisionCase {
    const char* name;
    Vision vision;
    // WCAG 1.4.11 asks 3:1 of graphics under normal vision; the simulated
    // views are held to 2:1.
    double neededContrast;
};

void PrintTo(const VisionCase& c, std::ostream* out) { *out << c.name; }

class BallAgainstBackground : public ::testing::TestWithParam<VisionCase> {};

TEST_P(BallAgainstBackground, StandsOutOverTheWholeFlightArea)
{
    const VisionCase& c = GetParam();
    const Background background;
    ASSERT_NE(background.surface(), nullptr) << IMG_GetError();
    ASSERT_EQ(background.surface()->w, 800) << "the picture is measured as the window shows it, unstretched";
    ASSERT_EQ(background.surface()->h, 600);

    const Shares shares = background.measured(c.vision, c.neededContrast);
    std::printf("%s: %.2f %% below %.0f:1, %.2f %% within CIEDE2000 %.0f of the ball\n", c.name,
                100.0 * shares.lowContrast, c.neededContrast, 100.0 * shares.lookAlike, kLookAlikeDifference);
    EXPECT_LE(shares.lowContrast, kAllowedShare) << "too little of the background is light or dark enough";
    EXPECT_LE(shares.lookAlike, kAllowedShare) << "parts of the background pass for a ball";
}

INSTANTIATE_TEST_SUITE_P(Visions, BallAgainstBackground,
                         ::testing::Values(VisionCase{"Normal", Vision::Normal, 3.0},
                                           VisionCase{"Protanopia", Vision::Protanopia, 2.0},
                                           VisionCase{"Deuteranopia", Vision::Deuteranopia, 2.0},
                                           VisionCase{"Tritanopia", Vision::Tritanopia, 2.0}),
                         [](const ::testing::TestParamInfo<VisionCase>& info) { return std::string(info.param.name); });

}  // namespace
