// What a store's start call costs a request answered from memory: the list's standings
// read and made into its reply, straight from the blocking call and through the start
// call and its outcome (StoreOutcome.h), on a store that tells at once as SQLite does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/StoreOutcome.h"

namespace {

using ranking::RankingStore;
using ranking::Standings;

// The board of twenty the list shows, read from memory.
class MemoryStore final : public RankingStore {
public:
    MemoryStore() : top_(20, ranking::RankedPlayer{"kim1", 2048}) {}
    StartCalls startCallsHere() const override { return StartCalls::AnyThread; }
    ranking::RegisterResult registerName(const std::string&, const std::string&) override {
        return ranking::RegisterResult::Registered;
    }
    ranking::SubmitResult submitScore(const std::string&, std::int64_t) override { return ranking::SubmitResult::Kept; }
    ranking::ProvenResult submitProvenScore(const ranking::ProvenScore&) override { return ranking::ProvenResult::Kept; }
    std::optional<std::vector<ranking::RankedPlayer>> topScores(int) override { return top_; }
    std::optional<int> rankOf(const std::string&) override { return 7; }
    std::optional<Standings> standings(int, const std::string&) override { return Standings{top_, 7}; }
    std::optional<std::int64_t> takeRequestToken(const std::string&, int) override { return 0; }

private:
    std::vector<ranking::RankedPlayer> top_;
};

ranking::Reply listReply(const std::optional<Standings>& standings) {
    std::string body;
    for (const auto& player : standings->top) body += player.name + ' ' + std::to_string(player.score) + '\n';
    body += std::to_string(standings->rank);
    return {200, body};
}

void BM_ListFromTheBlockingCall(benchmark::State& state) {
    MemoryStore store;
    RankingStore& asked = store;
    for (auto _ : state) {
        ranking::Answer answer = listReply(asked.standings(20, "kim1"));
        benchmark::DoNotOptimize(std::move(answer).finish());
    }
}

void BM_ListThroughTheStartCall(benchmark::State& state) {
    MemoryStore store;
    RankingStore& asked = store;
    using Told = std::optional<Standings>;
    for (auto _ : state) {
        ranking::Answer answer = ranking::askStore<Told>(
            [&](RankingStore::Then<Told> teller) { asked.startStandings(20, "kim1", std::move(teller)); },
            [](const Told& standings) -> ranking::Answer { return listReply(standings); });
        benchmark::DoNotOptimize(std::move(answer).finish());
    }
}

BENCHMARK(BM_ListFromTheBlockingCall);
BENCHMARK(BM_ListThroughTheStartCall);

}  // namespace

BENCHMARK_MAIN();
