// What a scene change costs in building its layer: a game layer (its storage with the
// undo history, every node, the first snapshot) and a ranking layer with its name-entry
// keyboard (no name registered yet). Freeing the layer is timed apart.
#include "GameBenchSupport.h"

#include "ranking/RankingScene001.h"

namespace {

template <class Layer>
void buildLayer(benchmark::State& state, const char* label) {
    bench::launchGame();
    bench::Samples samples;
    bench::Samples freeing;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        auto layer = engine::create<Layer>();
        const double ms = bench::millisSince(start);
        if (!layer) {
            state.SkipWithError("the layer could not be built");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
        const auto freeStart = bench::Clock::now();
        layer.reset();
        freeing.add(bench::millisSince(freeStart));
    }
    samples.report(state, true);
    freeing.report(state, false, "free_");
    state.SetLabel(label);
    bench::shutDownGame();
}

void BM_BuildGameLayer(benchmark::State& state) { buildLayer<AddSubLayer001>(state, "create<AddSubLayer001>"); }
void BM_BuildRankingLayer(benchmark::State& state) {
    buildLayer<RankingScene001>(state, "create<RankingScene001>, keyboard");
}

}  // namespace

BENCHMARK(BM_BuildGameLayer)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRankingLayer)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

QUARVO_GAME_BENCH_MAIN()
