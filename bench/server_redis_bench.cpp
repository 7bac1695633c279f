// The ranking server on Redis under the same loads as server_bench (16 game clients,
// 100 requests each per round), on a board of 1,000,000 players, through one and
// through four ranking servers sharing one Redis. The Redis runs on loopback with
// appendonly yes and appendfsync always, as in production.
//
// Beside them, at 64 kept-alive connections against the real server binary (one
// process), the list and the raising upload, each with its floor from the same run and
// the same Redis: redis-benchmark's rate of one ZREVRANK and one ZADD at the same
// concurrency on a sorted set of 1,000,000 members, one command per round trip (the
// server's socket threads send what their connections ask for together, but each of
// its 64 clients waits for its reply as each redis-benchmark client does). `of_floor`
// says how close the server comes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ClientRounds.h"
#include "LoadClient.h"
#include "server/RankingServer.h"
#include "server/store/RedisConnection.h"
#include "tests/server/RedisProcesses.h"
#include "tests/server/ServerProcess.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using bench::BenchRequest;
using bench::kClients;
using bench::Workload;

constexpr int kBoardSize = 1'000'000;   // players on the board before measuring
constexpr int kPrefillChunk = 50'000;   // players per pre-fill script

std::string playerName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "p%07d", index % kBoardSize);
    return name;
}

std::string body(const std::string& name, long long score) {
    return "UserName=" + name + "&UserScore=" + std::to_string(score);
}

// Writes players straight into the store's keys, in the store's own format (see
// RedisRankingStore.h), 50,000 per script: far faster than a million registrations.
// Player i reached score (i * 7919) % 1,000,000 in reach order i.
constexpr const char* kPrefillScript = R"lua(
for i = tonumber(ARGV[1]), tonumber(ARGV[2]) do
  local name = string.format('p%07d', i)
  local member = string.format('%015d', 999999999999999 - i) .. name
  redis.call('HSET', KEYS[1], name, '0000000000000000' .. member)
  redis.call('ZADD', KEYS[2], (i * 7919) % 1000000, member)
end
redis.call('SET', KEYS[3], ARGV[2])
return 1
)lua";

// The floor's sorted set, as redis-benchmark names its random members.
constexpr const char* kFloorKey = "{quarvo}:floor";
constexpr const char* kFloorPrefillScript = R"lua(
for i = tonumber(ARGV[1]), tonumber(ARGV[2]) do
  redis.call('ZADD', KEYS[1], (i * 7919) % 1000000, string.format('m:%012d', i))
end
return 1
)lua";

// redis-server in a child that dies with this process, in a temporary folder.
class BenchRedis {
public:
    BenchRedis() {
        dir_ = std::filesystem::temp_directory_path() / ("quarvo-redis-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        redis_ = std::make_unique<redis_test::RedisServer>(dir_, redis_test::durableSettings());
        redis_->start();
    }
    ~BenchRedis() {
        redis_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    bool ok() const { return redis_->running(); }
    std::string url() const { return "redis://" + redis_->address(); }
    int port() const { return redis_->port(); }

    // Fills the board with kBoardSize players; false with the reason on failure.
    bool prefill(std::string& error) {
        auto connection = ranking::RedisConnection::open("127.0.0.1", redis_->port(), 1000ms, 60000ms, error);
        if (!connection) return false;
        auto started = Clock::now();
        for (int first = 0; first < kBoardSize; first += kPrefillChunk) {
            int last = std::min(first + kPrefillChunk, kBoardSize) - 1;
            auto result = connection->command({"EVAL", kPrefillScript, "3", "{quarvo}:players", "{quarvo}:board",
                                               "{quarvo}:reach", std::to_string(first), std::to_string(last)});
            if (!result.reply || result.isError()) {
                error = result.failure();
                return false;
            }
        }
        // redis-benchmark's own sorted set beside the board: its __rand_int__ is 12 digits.
        for (int first = 0; first < kBoardSize; first += kPrefillChunk) {
            int last = std::min(first + kPrefillChunk, kBoardSize) - 1;
            auto result = connection->command({"EVAL", kFloorPrefillScript, "1", kFloorKey, std::to_string(first),
                                               std::to_string(last)});
            if (!result.reply || result.isError()) {
                error = result.failure();
                return false;
            }
        }
        // Rewrite the append-only file now, not in the middle of a measurement.
        connection->command({"BGREWRITEAOF"});
        for (int waited = 0; waited < 6000; ++waited) {
            std::string info = connection->command({"INFO", "persistence"}).text();
            if (info.find("aof_rewrite_in_progress:0") != std::string::npos &&
                info.find("aof_rewrite_scheduled:0") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::string memory = connection->command({"INFO", "memory"}).text();
        auto used = memory.find("used_memory_human:");
        std::fprintf(stderr, "board of %d players pre-filled in %.1f s; Redis uses %s\n", kBoardSize,
                     std::chrono::duration<double>(Clock::now() - started).count(),
                     used == std::string::npos ? "?" : memory.substr(used + 18, memory.find('\r', used) - used - 18).c_str());
        return true;
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<redis_test::RedisServer> redis_;
};

// One Redis with the full board for every benchmark of this program.
BenchRedis* sharedRedis(std::string& error) {
    static std::unique_ptr<BenchRedis> redis;
    static std::string failure;
    static std::once_flag started;
    std::call_once(started, [] {
        redis = std::make_unique<BenchRedis>();
        if (!redis->ok()) failure = "redis-server did not start (is it installed?)";
        else if (!redis->prefill(failure)) failure = "pre-filling the board failed: " + failure;
    });
    error = failure;
    return failure.empty() ? redis.get() : nullptr;
}

// `count` ranking servers in this process on free loopback ports, all on one Redis.
class BenchServers {
public:
    BenchServers(const std::string& url, int count) {
        for (int i = 0; i < count; ++i) {
            ranking::ServerOptions options;
            options.admin = std::nullopt;  // the benchmark needs no admin listener
            options.port = 0;
            options.threads = kClients;
            options.store = url;
            options.switchOffRateLimits();
            auto server = ranking::RankingServer::start(options, {}, error_);
            if (!server) return;
            servers_.push_back(std::move(server));
            serving_.emplace_back([server = servers_.back().get()] { server->run(); });
        }
    }
    ~BenchServers() {
        for (auto& server : servers_) server->stop();
        for (auto& thread : serving_) thread.join();
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port(int client) const { return servers_[static_cast<std::size_t>(client) % servers_.size()]->port(); }

private:
    std::string error_;
    std::vector<std::unique_ptr<ranking::RankingServer>> servers_;
    std::vector<std::thread> serving_;
};

void runWorkload(benchmark::State& state, Workload workload) {
    std::string error;
    BenchRedis* redis = sharedRedis(error);
    if (!redis) {
        state.SkipWithError(error.c_str());
        return;
    }
    BenchServers servers(redis->url(), static_cast<int>(state.range(1)));
    if (!servers.ok()) {
        state.SkipWithError(("a ranking server did not start: " + servers.error()).c_str());
        return;
    }
    static long long round = 0;  // across benchmarks too, so raising scores keep rising
    bench::measureRounds(state, [&servers](int client) { return servers.port(client); }, workload, round);
}

// Client c plays as a player spread over the whole board.
int playerOf(int client) { return client * 62'497 + 11; }

// Every upload raises the player's best: each one is a synced write.
void BM_UploadRaisingScore(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        return BenchRequest{ranking::kInsertRankingPath, body(playerName(playerOf(client)), 1'000'000 + n)};
    });
}

// Uploads below the stored best: looked up, nothing written.
void BM_UploadKeptScore(benchmark::State& state) {
    runWorkload(state, [](int client, long long) {
        return BenchRequest{ranking::kInsertRankingPath, body(playerName(playerOf(client)), 0)};
    });
}

// The list: the top 20 and the own rank of players all over the board.
void BM_LoadList(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        return BenchRequest{ranking::kLoadRankingPath, body(playerName(static_cast<int>(client * 7'001 + n * 977)), 0)};
    });
}

// A ranking visit: an upload (raising every other time), then the list.
void BM_RankingVisit(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        std::string name = playerName(playerOf(client));
        if (n % 2 == 1) return BenchRequest{ranking::kLoadRankingPath, body(name, 0)};
        return BenchRequest{ranking::kInsertRankingPath, body(name, n % 4 == 0 ? 1'000'000 + n : 0)};
    });
}

void serverCounts(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"keepalive", "servers"});
    for (int servers : {1, 4}) {
        for (int keepAlive : {0, 1}) bench->Args({keepAlive, servers});
    }
    bench->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
}

constexpr int kFloorConnections = 64;
constexpr std::chrono::milliseconds kLoadTime{2000};

// Requests a second redis-benchmark reached with this command at the floor's
// concurrency; negative when it could not run.
double redisBenchmarkRate(int port, const std::string& command) {
    std::string line = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(port) + " -c " +
                       std::to_string(kFloorConnections) + " -n 200000 -r " + std::to_string(kBoardSize) +
                       " --csv " + command + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return -1;
    std::string output;
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    if (::pclose(pipe) != 0) return -1;
    // The last line: "NAME","RPS",... (a header line comes first in Redis 7).
    auto end = output.find_last_not_of("\r\n");
    if (end == std::string::npos) return -1;
    auto newline = output.rfind('\n', end);
    std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    std::string last = output.substr(start, end + 1 - start);
    auto rate = last.find("\",\"");
    return rate == std::string::npos ? -1 : std::atof(last.c_str() + rate + 3);
}

std::map<std::string, double>& redisFloors() {
    static std::map<std::string, double> floors;
    return floors;
}

// The floor of the list (one ZREVRANK) and of a raising upload (one ZADD).
void BM_RedisFloor(benchmark::State& state, const std::string& workload, const std::string& command) {
    std::string error;
    BenchRedis* redis = sharedRedis(error);
    if (!redis) return state.SkipWithError(error.c_str());
    double rate = -1;
    for (auto _ : state) rate = redisBenchmarkRate(redis->port(), command);
    if (rate <= 0) return state.SkipWithError("redis-benchmark did not run (it comes with redis-tools)");
    redisFloors()[workload] = rate;
    state.counters["requests_per_s"] = rate;
}

// The real server binary on the shared Redis, under LoadClient's kept-alive connections.
void BM_RedisLoad(benchmark::State& state, const std::string& workload) {
    std::string error;
    BenchRedis* redis = sharedRedis(error);
    if (!redis) return state.SkipWithError(error.c_str());
    // QUARVO_BENCH_SERVER measures another build's server, as in the load bench.
    const char* other = std::getenv("QUARVO_BENCH_SERVER");
    ServerProcess server(other ? other : std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server");
    if (!server.start({"--store", redis->url(), "--quiet"}, "")) return state.SkipWithError("the server did not start");
    static long long raise = 3'000'000;
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(server.port(), kFloorConnections, [&workload](int c, long long n) {
            std::string name = playerName(static_cast<int>((c * 15'619 + n * 977) % kBoardSize));
            if (workload == "list") return bench::formPost(ranking::kLoadRankingPath, body(name, 0));
            return bench::formPost(ranking::kInsertRankingPath, body(name, raise++));
        });
        result = run.run(kLoadTime, 4);
        state.SetIterationTime(result.seconds);
    }
    double perSecond = static_cast<double>(result.requests) / result.seconds;
    state.counters["requests_per_s"] = perSecond;
    state.counters["p50_ms"] = result.percentile(0.50);
    state.counters["p99_ms"] = result.percentile(0.99);
    state.counters["failed"] = static_cast<double>(result.failures);
    state.counters["refused"] = static_cast<double>(result.refused);
    if (auto floor = redisFloors().find(workload); floor != redisFloors().end()) {
        state.counters["floor_per_s"] = floor->second;
        state.counters["of_floor"] = perSecond / floor->second;
    }
}

BENCHMARK_CAPTURE(BM_RedisFloor, list, std::string("list"),
                  std::string("ZREVRANK '") + kFloorKey + "' m:__rand_int__")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisFloor, raising_upload, std::string("raising_upload"),
                  std::string("ZADD '") + kFloorKey + "' __rand_int__ m:__rand_int__")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisLoad, list, std::string("list"))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisLoad, raising_upload, std::string("raising_upload"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UploadRaisingScore)->Apply(serverCounts);
BENCHMARK(BM_UploadKeptScore)->Apply(serverCounts);
BENCHMARK(BM_LoadList)->Apply(serverCounts);
BENCHMARK(BM_RankingVisit)->Apply(serverCounts);

}  // namespace

BENCHMARK_MAIN();
