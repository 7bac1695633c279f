// Shared pieces of the game benchmarks: one engine runtime for the whole program with
// the recording backends and a throw-away preference file, a game scene on a chosen
// board (placed with headless/BoardPlacing.h), and per-sample timing reported as
// median / 99th percentile counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "board/AddSubLayer001.h"
#include "engine/engine.h"
#include "game/Scenes.h"
#include "headless/BoardPlacing.h"
#include "headless/Session.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr float kFrameSeconds = 1.0f / 60.0f;
inline constexpr double kFrameBudgetMs = 1000.0 / 60.0;

inline double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A temporary folder for this process, removed when the program ends.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("quarvo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void removeScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
}

// Starts the engine and launches the app (title first) as a player opening it, with a
// fresh preference file: no registered name, no best score.
inline headless::Session& session() {
    static headless::Session game;
    return game;
}

inline void launchGame(std::uint32_t seed = 7) {
    session().stop();
    engine::setLogMuted(true);
    const auto prefs = scratchDir() / ("prefs-" + std::to_string(seed) + ".json");
    std::error_code ec;
    std::filesystem::remove(prefs, ec);
    headless::SessionOptions options;
    options.resourceDir = QUARVO_BENCH_RESOURCE_DIR;
    options.preferencesFile = prefs.string();
    options.seed = seed;
    session().start(options);
}

inline void shutDownGame() { session().stop(); }

// The board layer of the running scene, or null when the running scene is not the game's.
inline AddSubLayer001* runningBoard() {
    auto* scene = engine::director().runningScene();
    if (!scene || scene->children().empty()) return nullptr;
    return dynamic_cast<AddSubLayer001*>(scene->children().front().get());
}

// Runs a new game scene and returns its board layer.
inline AddSubLayer001* startGameScene() {
    engine::director().runWithScene(createGameScene());
    return runningBoard();
}

inline void tap(engine::Point p) {
    engine::eventDispatcher().touchBegan(0, p);
    engine::eventDispatcher().touchEnded(0, p);
}

// A full board (rows 1..5 of every lane taken) whose waiting block starts a chain of
// five merges in lane 1: 3 on 3, then 4, 5, 6 and 7, each slide one settle step.
class MergeChain {
public:
    explicit MergeChain(AddSubLayer001& board) : board_(board) {}

    // Steps (untimed) until the board is inside the chain, setting the board up and
    // dropping the block again when the previous chain has ended.
    void enterChain() {
        while (!inChain()) {
            if (!board_.boardBusy) {
                headless::placeBoard(board_, {{7, 6, 5, 4, 3}, {1, 2, 1, 2, 1}, {2, 1, 2, 1, 2}}, {3, 1, 2}, 1);
                board_.comboCount = 0;
                board_.score = 0;
                board_.historyCount = 0;
                tap(board_.dropBar->position());
            }
            engine::director().step(kFrameSeconds);
        }
    }
    bool inChain() const { return board_.boardBusy && board_.comboCount > 0; }

private:
    AddSubLayer001& board_;
};

// Times of single samples (frames, calls) in milliseconds, reported as counters.
class Samples {
public:
    void reserve(std::size_t n) { ms_.reserve(n); }
    void add(double ms) { ms_.push_back(ms); }

    // Sets median, 99th percentile and worst sample (names prefixed by `prefix`); with a
    // frame budget also the share of it the median and the 99th percentile take.
    void report(benchmark::State& state, bool againstFrameBudget, const std::string& prefix = "") {
        if (ms_.empty()) return;
        std::sort(ms_.begin(), ms_.end());
        const double p50 = at(0.50);
        const double p99 = at(0.99);
        state.counters[prefix + "p50_ms"] = p50;
        state.counters[prefix + "p99_ms"] = p99;
        state.counters[prefix + "max_ms"] = ms_.back();
        if (againstFrameBudget) {
            state.counters[prefix + "p50_budget_pct"] = 100.0 * p50 / kFrameBudgetMs;
            state.counters[prefix + "p99_budget_pct"] = 100.0 * p99 / kFrameBudgetMs;
        }
    }

private:
    double at(double q) const {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(ms_.size() - 1) + 0.5);
        return ms_[std::min(index, ms_.size() - 1)];
    }
    std::vector<double> ms_;
};

}  // namespace bench

// The benchmark program's main: runs the benchmarks, then removes the scratch folder.
#define QUARVO_GAME_BENCH_MAIN()                                              \
    int main(int argc, char** argv) {                                         \
        benchmark::Initialize(&argc, argv);                                   \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;     \
        benchmark::RunSpecifiedBenchmarks();                                  \
        benchmark::Shutdown();                                                \
        bench::removeScratchDir();                                            \
        return 0;                                                             \
    }
