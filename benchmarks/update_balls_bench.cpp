// updateBalls alone, from 10 to 100,000 balls; Google Benchmark fits the
// growth, which must come out linear, also when every ball leaves at once.
#include "bench_game.h"

namespace {

void BM_UpdateBalls(benchmark::State& state)
{
    Game game;
    const std::vector<Ball> template_ = ballsInTheAir(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        game.balls = template_;
        game.updateBalls();
        benchmark::DoNotOptimize(game.balls.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UpdateBalls)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);

// Every other ball reaches the bottom edge in this update: the case where
// erasing one ball at a time from the middle would turn quadratic.
void BM_UpdateBallsHalfLeaving(benchmark::State& state)
{
    Game game;
    std::vector<Ball> template_ = ballsInTheAir(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < template_.size(); i += 2) {
        template_[i].pos.y = 599.0f;
    }
    for (auto _ : state) {
        game.balls = template_;
        game.updateBalls();
        benchmark::DoNotOptimize(game.balls.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UpdateBallsHalfLeaving)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);

}  // namespace
