// One frame's work without the 15 ms wait: events, both updates, all the
// drawing and the present, on the software renderer.
#include "bench_game.h"

namespace {

void BM_Frame(benchmark::State& state)
{
    StartedGame started;
    if (!started.started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    Game& game = started.game;
    const std::vector<Ball> template_ = ballsInTheAir(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        game.balls = template_;
        game.frame();
    }
    state.counters["balls"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
