// Start-up: from init to the first frame on screen, then the release.
#include "bench_game.h"

namespace {

void BM_StartupToFirstPresent(benchmark::State& state)
{
    ScratchDir dir;
    dir.copyAllAssets();
    dir.enter();
    useHeadlessDrivers();
    for (auto _ : state) {
        Game game;
        if (game.init() != 0) {
            state.SkipWithError("the game did not start");
            break;
        }
        game.running = true;
        game.frame();
        state.PauseTiming();
        game.release();
        forgetMixerDevice();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPresent)->Unit(benchmark::kMillisecond);

}  // namespace
