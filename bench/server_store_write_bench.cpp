// The SQLite store's writes alone, without HTTP: 1, 64 and 1,024 threads each raising a
// player's best (or registering a new name) as fast as their answers come, on files of
// 10,000 and 1,000,000 players, for two seconds. Beside each, the floor of its file from
// the same run (WriteFloor.h): min(threads / sync time, SQLite's batch rate), and how
// close the store comes (`of_floor`). What the HTTP front adds is the load bench's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchDatabase.h"
#include "WriteFloor.h"
#include "server/store/SqliteRankingStore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kRunTime{2000};

// The process id in the name keeps two runs at once in separate directories. The directory is made
// on the first call and deleted by main.
std::filesystem::path benchDir() {
    static std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / ("quarvo-store-write-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// What one player count can reach at best on this disk: the median time of one sync, and SQLite's
// batch rates for raises and for registrations. BM_StoreWrites picks one of the two rates.
struct Floor {
    double syncSeconds = 0;
    double raisesPerSecond = 0;
    double registrationsPerSecond = 0;
};

// The file of this many players (filled once per run) and its floor.
const std::string& databaseFor(long long players, Floor& floor) {
    // Lives for the whole process, so the six benchmarks on one player count share one filled
    // file. A std::map doesn't move its nodes, so the string reference returned below stays valid
    // when another count is added.
    static std::map<long long, std::pair<std::string, Floor>> made;
    auto found = made.find(players);
    if (found == made.end()) {
        std::string database = (benchDir() / ("players-" + std::to_string(players) + ".db")).string();
        // The batch writes go to a file of their own, so they leave the file the store is measured
        // on as it was filled.
        std::string floorFile = (benchDir() / ("floor-" + std::to_string(players) + ".db")).string();
        Floor measured;
        long long nextName = 0;
        if (bench::fillDatabase(database, players) && bench::fillDatabase(floorFile, players)) {
            measured.syncSeconds = bench::medianSyncSeconds(benchDir().string());
            measured.raisesPerSecond = bench::batchWritesPerSecond(floorFile, false, 20'000, players, nextName);
            measured.registrationsPerSecond = bench::batchWritesPerSecond(floorFile, true, 20'000, players, nextName);
        } else {
            // An empty path marks a failed fill. It is kept in the map like a good one, so later
            // benchmarks of this size skip at once instead of filling again.
            database.clear();
        }
        found = made.emplace(players, std::make_pair(database, measured)).first;
    }
    floor = found->second.second;
    return found->second.first;
}

// Shared by all threads and not reset between benchmarks, which reuse the same files: a score or a
// name handed out once doesn't come again from these counters.
std::atomic<long long> nextScore{10'000'000};
std::atomic<long long> nextName{0};

void BM_StoreWrites(benchmark::State& state, bool registrations) {
    long long players = state.range(0);
    int threads = static_cast<int>(state.range(1));
    Floor floor;
    const std::string& database = databaseFor(players, floor);
    if (database.empty()) return state.SkipWithError("the database could not be filled");
    std::string error;
    auto store = ranking::SqliteRankingStore::open(database, error);
    if (!store) return state.SkipWithError(error.c_str());
    long long writes = 0;
    long long failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<long long> done{0};
        std::atomic<long long> failed{0};
        // Threads check the deadline only between writes, so the last writes end after it. The
        // rate is therefore taken over the time measured up to the last join, not over kRunTime.
        auto end = Clock::now() + kRunTime;
        auto started = Clock::now();
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                // A fixed seed for each thread gives the threads different player sequences that
                // are the same in every run.
                std::mt19937_64 random(static_cast<std::uint64_t>(t) + 1);
                while (Clock::now() < end) {
                    bool ok = false;
                    if (registrations) {
                        ok = store->registerName("r" + std::to_string(100'000'000 + nextName++)) ==
                             ranking::RegisterResult::Registered;
                    } else {
                        std::string name = bench::filledName(static_cast<long long>(random() % players));
                        ok = store->submitScore(name, nextScore++) == ranking::SubmitResult::Raised;
                    }
                    ok ? ++done : ++failed;
                }
            });
        }
        for (auto& writer : writers) writer.join();
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
        writes = done;
        failures = failed;
        state.SetIterationTime(seconds);
    }
    double perSecond = static_cast<double>(writes) / seconds;
    double batch = registrations ? floor.registrationsPerSecond : floor.raisesPerSecond;
    // Each thread waits for its answer, so one sync can cover at most one write per thread. With a
    // 4 ms sync and a batch rate of 50,000, 64 threads give min(64 / 0.004, 50,000) = 16,000,
    // while 1,024 threads would give 256,000 and are held to 50,000.
    double floorRate = std::min(threads / floor.syncSeconds, batch);
    state.counters["requests_per_s"] = perSecond;
    state.counters["failed"] = static_cast<double>(failures);
    state.counters["floor_per_s"] = floorRate;
    state.counters["of_floor"] = perSecond / floorRate;
    state.counters["sync_ms"] = floor.syncSeconds * 1000;
}

// Six runs for each capture, in the order that range(0) and range(1) are read. One iteration is
// enough because the body itself runs for kRunTime and reports its own time.
void threadCounts(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"players", "threads"});
    for (long long players : {10'000LL, 1'000'000LL}) {
        for (int threads : {1, 64, 1024}) bench->Args({players, threads});
    }
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_StoreWrites, raise, false)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_StoreWrites, registration, true)->Apply(threadCounts);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // Comes after the last benchmark, as they all share these files. The error_code overload keeps
    // a failed removal from throwing.
    std::filesystem::remove_all(benchDir(), ignored);
    return 0;
}
