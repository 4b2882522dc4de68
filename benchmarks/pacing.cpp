// Frame pacing in a real window: present-to-present intervals of the game
// over 600 frames of play, side by side in the same run with a floor loop
// that makes only the calls no frame can do without (clear, the two texture
// copies, present, the 15 ms wait), and the work each loop does before its
// wait. Also the game's own update work (hands and balls, without drawing)
// as a share of the frame. Run it with a display, in a folder that holds
// the assets; benchmarks/run.sh does both.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/game.h"
#include "balls/autopilot.h"

namespace {

constexpr int kFramesPerLoop = 600;
constexpr int kBlocks = 6;  // the two loops alternate in blocks, so drift hits both
constexpr int kWarmUpFrames = 60;
constexpr Uint32 kFrameDelayMs = 15;
constexpr SDL_Rect kFigureRect{300, 450, 200, 150};

double nowMs()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

struct Summary {
    double median, p99;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    return Summary{at(0.5), at(0.99)};
}

class Pacing {
public:
    explicit Pacing(Game& game) : game_(game) {}

    void gameFrames(int count, bool record)
    {
        for (int i = 0; i < count; ++i) {
            steerPointer();
            timeUpdateWorkOnACopy(record);
            const double start = nowMs();
            game_.frame();
            stamp(gameIntervals_, record);
            recordWork(gameWorkMs_, start, record);
            SDL_Delay(kFrameDelayMs);
        }
    }

    void floorFrames(int count, bool record)
    {
        SDL_Event event;
        for (int i = 0; i < count; ++i) {
            // The same pointer traffic as in the game's frames, so that the
            // harness's own pointer moves cost both loops alike.
            steerPointer();
            const double start = nowMs();
            while (SDL_PollEvent(&event) != 0) {
            }
            SDL_SetRenderDrawColor(game_.renderer, 216, 216, 216, 255);
            SDL_RenderClear(game_.renderer);
            SDL_RenderCopy(game_.renderer, game_.backgroundTexture, nullptr, nullptr);
            SDL_RenderCopy(game_.renderer, game_.bodyTexture, nullptr, &kFigureRect);
            SDL_RenderPresent(game_.renderer);
            stamp(floorIntervals_, record);
            recordWork(floorWorkMs_, start, record);
            SDL_Delay(kFrameDelayMs);
        }
    }

    void report() const
    {
        const Summary game = summarise(gameIntervals_);
        const Summary floor = summarise(floorIntervals_);
        const Summary update = summarise(updateWorkMs_);
        const Summary gameWork = summarise(gameWorkMs_);
        const Summary floorWork = summarise(floorWorkMs_);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(game_.renderer, &info);
        std::printf("renderer: %s; frames measured: %zu game, %zu floor\n", info.name, gameIntervals_.size(),
                    floorIntervals_.size());
        std::printf("%-26s %10s %10s\n", "present to present (ms)", "median", "p99");
        std::printf("%-26s %10.3f %10.3f\n", "game", game.median, game.p99);
        std::printf("%-26s %10.3f %10.3f\n", "floor loop", floor.median, floor.p99);
        // Where the difference comes from: the work before the wait, from the
        // first event poll to the return of the present.
        std::printf("%-26s %10.3f %10.3f\n", "game work before the wait", gameWork.median, gameWork.p99);
        std::printf("%-26s %10.3f %10.3f\n", "floor work before the wait", floorWork.median, floorWork.p99);
        std::printf("game / floor, median: %.4f (%s 5%%)\n", game.median / floor.median,
                    game.median <= floor.median * 1.05 ? "within" : "NOT within");
        std::printf("update work per frame: median %.4f ms, p99 %.4f ms = %.4f%% of the median frame (%s 1%%)\n",
                    update.median, update.p99, 100.0 * update.median / game.median,
                    update.median < game.median * 0.01 ? "under" : "NOT under");
    }

private:
    void steerPointer()
    {
        const Autopilot::Pointer pointer = autopilot_.next(game_);
        SDL_WarpMouseInWindow(game_.window, pointer.x, pointer.y);
    }

    void recordWork(std::vector<double>& work, double start, bool record) const
    {
        if (record) {
            work.push_back(lastPresentMs_ - start);
        }
    }

    void stamp(std::vector<double>& intervals, bool record)
    {
        const double now = nowMs();
        if (record && lastPresentMs_ > 0.0) {
            intervals.push_back(now - lastPresentMs_);
        }
        lastPresentMs_ = now;
    }

    // The update steps run on a copy of this frame's state, so that their
    // time is measured without disturbing the frame being paced.
    void timeUpdateWorkOnACopy(bool record)
    {
        shadow_.mouseX = game_.mouseX;
        shadow_.mouseY = game_.mouseY;
        shadow_.leftHand = game_.leftHand;
        shadow_.rightHand = game_.rightHand;
        shadow_.balls = game_.balls;
        const double start = nowMs();
        shadow_.updateHands();
        shadow_.updateBalls();
        const double spent = nowMs() - start;
        if (record) {
            updateWorkMs_.push_back(spent);
        }
    }

    Game& game_;
    Game shadow_;
    Autopilot autopilot_;
    double lastPresentMs_ = 0.0;
    std::vector<double> gameIntervals_;
    std::vector<double> floorIntervals_;
    std::vector<double> updateWorkMs_;
    std::vector<double> gameWorkMs_;
    std::vector<double> floorWorkMs_;
};

}  // namespace

int main(int /*argc*/, char* /*argv*/[])
{
    Game game;
    if (game.init() != 0) {
        game.release();
        return 1;
    }
    game.running = true;
    {
        Pacing pacing(game);
        pacing.gameFrames(kWarmUpFrames, false);
        pacing.floorFrames(kWarmUpFrames, false);
        for (int block = 0; block < kBlocks; ++block) {
            // The first interval of each block spans the switch; leave it out.
            pacing.gameFrames(1, false);
            pacing.gameFrames(kFramesPerLoop / kBlocks, true);
            pacing.floorFrames(1, false);
            pacing.floorFrames(kFramesPerLoop / kBlocks, true);
        }
        pacing.report();
    }
    game.release();
    return 0;
}
