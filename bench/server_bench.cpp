// The ranking server under load: many game clients at once on loopback against an
// in-process server with a fresh database. Each benchmark iteration is one round of
// a fixed number of requests per client; the counters give requests per second and
// the latency percentiles of single requests.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "ClientRounds.h"
#include "server/RankingServer.h"

namespace {

using bench::BenchRequest;
using bench::kClients;
using bench::Workload;

constexpr int kPlayers = 200;  // registered before measuring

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
        options.admin = std::nullopt;  // the benchmark needs no admin listener
        options.port = 0;
        options.threads = kClients;
        options.database = (dir_ / "ranking.db").string();
        options.switchOffRateLimits();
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

void runWorkload(benchmark::State& state, Workload workload) {
    BenchServer server;
    if (!server.ok()) {
        state.SkipWithError("the ranking server did not start");
        return;
    }
    long long round = 0;
    bench::measureRounds(state, [&server](int) { return server.port(); }, workload, round);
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
