// The replay verifier: checking one proof of a long game (500 turns) on one core, the
// same with the clock stepped frame by frame as on screen, several threads verifying at
// once, and the size of the proofs. The games are played beforehand on a headless
// board by a careful player (headless/CarefulPlayer.h: it reads the board and weighs
// three turns), so the logs are the kind a real player makes. The long game is the
// longest of the first seeds, played carefully for 500 turns and then ended by drops;
// its turn count is reported beside the time.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CarefulGames.h"
#include "headless/ReplayRun.h"
#include "proof/GameReplay.h"
#include "proof/ProofCodec.h"

namespace {

constexpr int kLongGameTurns = 500;
constexpr std::uint32_t kSeedsTried = 60;
// The player who lasts: three turns weighed, lanes kept in order.
constexpr headless::CarefulStyle kLongGamePlayer{2, 4};
// A ticket as long as the ranking server's (a signed seed, time and id).
const std::string kTicketLike(100, 'T');

// The longest careful game of the first seeds, ended after 500 turns if it gets there.
const bench::PlayedGame& longGame() {
    static const bench::PlayedGame game = [] {
        bench::PlayedGame longest;
        for (std::uint32_t seed = 1; seed <= kSeedsTried; ++seed) {
            bench::PlayedGame g = bench::playCarefulGame(seed, kLongGameTurns, kLongGamePlayer);
            if (!g.log.empty() && g.turns > longest.turns) longest = g;
        }
        return longest;
    }();
    return game;
}

// A game the careful player plays to its natural end.
const bench::PlayedGame& ordinaryGame() {
    static const bench::PlayedGame game = bench::playCarefulGame(3, 1 << 20, kLongGamePlayer);
    return game;
}

void describe(benchmark::State& state, const bench::PlayedGame& game) {
    const std::string field = encodeProof(kTicketLike, game.log);
    state.counters["turns"] = game.turns;
    state.counters["actions"] = static_cast<double>(game.actions);
    state.counters["log_bytes"] = static_cast<double>(game.log.size());
    state.counters["proof_field_chars"] = static_cast<double>(field.size());
    state.SetLabel(std::to_string(game.turns) + " turns, " + std::to_string(game.actions) + " actions, log " +
                   std::to_string(game.log.size()) + " B, Proof= " + std::to_string(field.size()) +
                   " chars with a 100-char ticket");
}

void verify(benchmark::State& state, const bench::PlayedGame& game, proof::ReplayClock clock) {
    if (game.log.empty()) {
        state.SkipWithError("no game to verify");
        return;
    }
    bench::Samples samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        const proof::ReplayRun run = proof::replayWithClock(game.seed, game.log, clock);
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
        if (!run.result.ok || run.result.score != game.score) {
            state.SkipWithError(("the replay disagrees: " + run.result.refusal).c_str());
            return;
        }
        state.counters["play_seconds"] = run.result.playSeconds;
        state.counters["clock_steps"] = static_cast<double>(run.steps);
    }
    samples.report(state, false);
    describe(state, game);
}

void BM_VerifyLongGame(benchmark::State& state) { verify(state, longGame(), proof::ReplayClock::ToNextEnd); }
void BM_VerifyLongGame_FrameByFrame(benchmark::State& state) {
    verify(state, longGame(), proof::ReplayClock::FrameByFrame);
}
void BM_VerifyOrdinaryGame(benchmark::State& state) { verify(state, ordinaryGame(), proof::ReplayClock::ToNextEnd); }

// Several threads verifying long games at once, each on its own engine: proofs a second.
void BM_VerifyLongGame_Threads(benchmark::State& state) {
    const bench::PlayedGame& game = longGame();
    if (game.log.empty()) {
        state.SkipWithError("no game to verify");
        return;
    }
    for (auto _ : state) {
        const ReplayResult result = replayGame(game.seed, game.log);
        if (!result.ok) {
            state.SkipWithError(result.refusal.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_VerifyLongGame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifyLongGame_FrameByFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerifyOrdinaryGame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VerifyLongGame_Threads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

QUARVO_GAME_BENCH_MAIN()
