// updateBalls alone, from 10 to 100,000 balls; Google Benchmark fits the
// growth, which must come out linear, also when half the balls leave at once.
#include "bench_game.h"

namespace {

// Times one update of a fresh copy of the given balls per iteration.
void timeUpdates(benchmark::State& state, const std::vector<Ball>& start)
{
    Game game;
    for (auto _ : state) {
        game.balls = start;
        game.updateBalls();
        benchmark::DoNotOptimize(game.balls.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_UpdateBalls(benchmark::State& state)
{
    timeUpdates(state, ballsInTheAir(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_UpdateBalls)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);

// Every other ball reaches the bottom edge in this update: the case where
// erasing one ball at a time from the middle would turn quadratic.
void BM_UpdateBallsHalfLeaving(benchmark::State& state)
{
    std::vector<Ball> start = ballsInTheAir(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < start.size(); i += 2) {
        start[i].pos.y = 599.0f;
    }
    timeUpdates(state, start);
}
BENCHMARK(BM_UpdateBallsHalfLeaving)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);

}  // namespace
