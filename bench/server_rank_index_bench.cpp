// The board in memory at a million players, two ways: the server's hand-written counted
// treap (RankIndex) and Boost.MultiIndex's ranked index with a hashed index by name
// (MultiIndexBoard.h). The same calls on the same players: the load at start, a raise,
// a registration, the list (the top 20 and one rank), and the heap each board holds.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "BenchDatabase.h"
#include "MultiIndexBoard.h"
#include "server/store/RankIndex.h"

namespace {

constexpr long long kPlayers = 1'000'000;
constexpr std::int64_t kFirstReach = 1'700'000'000'000'000;

// Bytes the allocator has handed out and not had back.
double heapBytes() {
    struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

template <typename Board>
void fill(Board& board) {
    board.reserve(static_cast<std::size_t>(kPlayers));
    for (long long i = 0; i < kPlayers; ++i) board.add(bench::filledName(i), bench::filledScore(i), kFirstReach + i);
    board.build();
}

// One board of each kind, filled once, shared by the benchmarks that change it.
template <typename Board>
Board& filledBoard() {
    static std::unique_ptr<Board> board = [] {
        auto made = std::make_unique<Board>();
        fill(*made);
        return made;
    }();
    return *board;
}

template <typename Board>
void BM_Load(benchmark::State& state) {
    double heap = 0;
    for (auto _ : state) {
        double before = heapBytes();
        auto board = std::make_unique<Board>();
        fill(*board);
        heap = heapBytes() - before;
        benchmark::DoNotOptimize(board->size());
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = heap / 1e6;
    state.counters["bytes_per_player"] = heap / kPlayers;
}

// A filled player's best rises above everyone's: moved to the top of the board.
template <typename Board>
void BM_Raise(benchmark::State& state) {
    Board& board = filledBoard<Board>();
    static std::int64_t reach = kFirstReach + 10 * kPlayers;
    std::mt19937_64 random(3);
    std::int64_t score = 2'000'000;
    for (auto _ : state) {
        board.place(bench::filledName(static_cast<long long>(random() % kPlayers)), ++score, ++reach);
    }
}

// A filled player's best rises a little: a move among its neighbours.
template <typename Board>
void BM_RaiseALittle(benchmark::State& state) {
    Board& board = filledBoard<Board>();
    static std::int64_t reach = kFirstReach + 20 * kPlayers;
    std::mt19937_64 random(5);
    for (auto _ : state) {
        std::string name = bench::filledName(static_cast<long long>(random() % kPlayers));
        std::int64_t best = board.scoreOf(name).value_or(0);
        board.place(name, best + 1, ++reach);
    }
}

// A new name at score 0.
template <typename Board>
void BM_Register(benchmark::State& state) {
    Board& board = filledBoard<Board>();
    static long long next = 0;
    static std::int64_t reach = kFirstReach + 30 * kPlayers;
    for (auto _ : state) {
        char name[16];
        std::snprintf(name, sizeof name, "r%09lld", next++);
        board.place(name, 0, ++reach);
    }
}

// What a list request reads: the top 20 and the rank of a player anywhere on the board.
template <typename Board>
void BM_List(benchmark::State& state) {
    Board& board = filledBoard<Board>();
    std::mt19937_64 random(7);
    for (auto _ : state) {
        auto top = board.top(20);
        int rank = board.rankOf(bench::filledName(static_cast<long long>(random() % kPlayers)));
        benchmark::DoNotOptimize(top.data());
        benchmark::DoNotOptimize(rank);
    }
}

using Treap = ranking::RankIndex;
using MultiIndex = bench::MultiIndexBoard;

BENCHMARK_TEMPLATE(BM_Load, Treap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Load, MultiIndex)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Raise, Treap);
BENCHMARK_TEMPLATE(BM_Raise, MultiIndex);
BENCHMARK_TEMPLATE(BM_RaiseALittle, Treap);
BENCHMARK_TEMPLATE(BM_RaiseALittle, MultiIndex);
BENCHMARK_TEMPLATE(BM_Register, Treap);
BENCHMARK_TEMPLATE(BM_Register, MultiIndex);
BENCHMARK_TEMPLATE(BM_List, Treap);
BENCHMARK_TEMPLATE(BM_List, MultiIndex);

}  // namespace

BENCHMARK_MAIN();
