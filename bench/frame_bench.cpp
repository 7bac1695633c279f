// One frame of the game scene in the middle of a merge chain on a full board: the
// engine's step (actions and their call-backs, particles, pop-ups) and, apart from it,
// the software renderer's draw of that frame at 640 × 1136. Every iteration is one
// frame; the counters give the median and 99th percentile frame against the 16.7 ms
// of a 60 Hz frame.
#include "GameBenchSupport.h"

#include "platform/SoftwareFrame.h"

namespace {

void BM_FrameStep_MergeChain(benchmark::State& state) {
    bench::launchGame();
    AddSubLayer001* board = bench::startGameScene();
    if (!board) {
        state.SkipWithError("no game scene");
        return;
    }
    bench::MergeChain chain(*board);
    bench::Samples samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        chain.enterChain();
        const auto start = bench::Clock::now();
        engine::director().step(bench::kFrameSeconds);
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
    }
    samples.report(state, true);
    state.SetLabel("one director step, 1/60 s");
    bench::shutDownGame();
}

void BM_FrameDraw_MergeChain(benchmark::State& state) {
    bench::launchGame();
    AddSubLayer001* board = bench::startGameScene();
    if (!board) {
        state.SkipWithError("no game scene");
        return;
    }
    platform::SoftwareFrame frame(640, 1136);
    if (!frame.ok()) {
        state.SkipWithError("no software frame");
        return;
    }
    bench::MergeChain chain(*board);
    bench::Samples samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    frame.drawDirector(engine::director());  // the first draw makes the textures
    int clearsSkipped = 0;
    for (auto _ : state) {
        chain.enterChain();
        const auto start = bench::Clock::now();
        frame.drawDirector(engine::director());
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
        clearsSkipped += frame.frameRenderer().skippedClear();
        engine::director().step(bench::kFrameSeconds);
    }
    samples.report(state, true);
    // The board's background covers the frame: no frame needs its clear.
    state.counters["clear_skipped_pct"] = 100.0 * clearsSkipped / static_cast<double>(state.iterations());
    state.SetLabel("software draw, 640x1136");
    bench::shutDownGame();
}

}  // namespace

BENCHMARK(BM_FrameStep_MergeChain)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDraw_MergeChain)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

QUARVO_GAME_BENCH_MAIN()
