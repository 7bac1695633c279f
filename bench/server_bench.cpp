// The ranking server under load: many game clients at once on loopback against an
// in-process server with a fresh database. Each benchmark iteration is one round of
// a fixed number of requests per client; the counters give requests per second and
// the latency percentiles of single requests.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "server/RankingServer.h"

namespace {

constexpr int kClients = 16;
constexpr int kRequestsPerClient = 100;  // per round
constexpr int kPlayers = 200;            // registered before measuring

using Clock = std::chrono::steady_clock;

std::string playerName(int index) { return "bench" + std::to_string(1000 + index); }

std::string body(const std::string& name, long long score) {
    return "UserName=" + name + "&UserScore=" + std::to_string(score);
}

// A ranking server in this process on a free loopback port, over a database in a
// temporary folder, with players already registered.
class BenchServer {
public:
    BenchServer() {
        dir_ = std::filesystem::temp_directory_path() / ("quarvo-server-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ranking::ServerOptions options;
        options.port = 0;
        options.threads = kClients;
        options.database = (dir_ / "ranking.db").string();
        std::string error;
        server_ = ranking::RankingServer::start(options, {}, error);  // no log: measure the server, not stderr
        if (!server_) return;
        serving_ = std::thread([this] { server_->run(); });
        httplib::Client client("127.0.0.1", server_->port());
        for (int i = 0; i < kPlayers; ++i) {
            client.Post(ranking::kNameCheckPath, body(playerName(i), 0), "application/x-www-form-urlencoded");
            client.Post(ranking::kInsertRankingPath, body(playerName(i), 1000 + i * 7),
                        "application/x-www-form-urlencoded");
        }
    }
    ~BenchServer() {
        if (server_) server_->stop();
        if (serving_.joinable()) serving_.join();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    bool ok() const { return server_ != nullptr; }
    int port() const { return server_->port(); }

private:
    std::filesystem::path dir_;
    std::unique_ptr<ranking::RankingServer> server_;
    std::thread serving_;
};

struct BenchRequest {
    const char* path;
    std::string body;
};
// What request number `n` of client `client` sends.
using Workload = BenchRequest (*)(int client, long long n);

// Latencies of every request of a benchmark, gathered from all clients.
class LatencyLog {
public:
    void add(const std::vector<double>& milliseconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        all_.insert(all_.end(), milliseconds.begin(), milliseconds.end());
    }
    double percentile(double fraction) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (all_.empty()) return 0.0;
        std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(all_.size() - 1));
        std::nth_element(all_.begin(), all_.begin() + static_cast<std::ptrdiff_t>(index), all_.end());
        return all_[index];
    }

private:
    std::mutex mutex_;
    std::vector<double> all_;
};

// One round: every client sends its requests, over one kept-alive connection or, as
// the game does, a new connection per request.
long long runRound(int port, Workload workload, bool keepAlive, long long round, LatencyLog& latencies,
                   std::atomic<long long>& failures) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(keepAlive);
            client.set_tcp_nodelay(true);
            std::vector<double> own;
            own.reserve(kRequestsPerClient);
            for (int r = 0; r < kRequestsPerClient; ++r) {
                long long n = round * kRequestsPerClient + r;
                BenchRequest request = workload(c, n);
                auto started = Clock::now();
                auto result = client.Post(request.path, request.body, "application/x-www-form-urlencoded");
                own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
                if (!result || result->status != 200) ++failures;
            }
            latencies.add(own);
        });
    }
    for (auto& client : clients) client.join();
    return static_cast<long long>(kClients) * kRequestsPerClient;
}

void runWorkload(benchmark::State& state, Workload workload) {
    BenchServer server;
    if (!server.ok()) {
        state.SkipWithError("the ranking server did not start");
        return;
    }
    LatencyLog latencies;
    std::atomic<long long> failures{0};
    long long requests = 0;
    long long round = 0;
    bool keepAlive = state.range(0) != 0;
    for (auto _ : state) requests += runRound(server.port(), workload, keepAlive, round++, latencies, failures);
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = latencies.percentile(0.50);
    state.counters["p99_ms"] = latencies.percentile(0.99);
    state.counters["failed"] = static_cast<double>(failures.load());
}

// Every upload raises the player's best: each one is a durable commit.
void BM_UploadRaisingScore(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        return BenchRequest{ranking::kInsertRankingPath, body(playerName(client), 1'000'000 + n)};
    });
}

// Uploads below the stored best: checked and looked up, nothing written.
void BM_UploadKeptScore(benchmark::State& state) {
    runWorkload(state, [](int client, long long) {
        return BenchRequest{ranking::kInsertRankingPath, body(playerName(client), 1)};
    });
}

// The list: the top 20 and the player's own rank.
void BM_LoadList(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        return BenchRequest{ranking::kLoadRankingPath, body(playerName(static_cast<int>((client * 13 + n) % kPlayers)), 0)};
    });
}

// What the game does on a ranking visit: an upload (raising every other time), then the list.
void BM_RankingVisit(benchmark::State& state) {
    runWorkload(state, [](int client, long long n) {
        if (n % 2 == 1) return BenchRequest{ranking::kLoadRankingPath, body(playerName(client), 0)};
        return BenchRequest{ranking::kInsertRankingPath, body(playerName(client), n % 4 == 0 ? 1'000'000 + n : 1)};
    });
}

BENCHMARK(BM_UploadRaisingScore)->ArgName("keepalive")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadKeptScore)->ArgName("keepalive")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList)->ArgName("keepalive")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingVisit)->ArgName("keepalive")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
