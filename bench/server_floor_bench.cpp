// The ranking server beside its floor, in the same run on the same machine: a bare nginx
// answering `return 200 "ok"` (NginxFloor.h), loaded by the same client with the same
// requests. Each case prints our figures, nginx's and their ratio:
//   - the list at 1 kept-alive connection (wrk), requests/s and p99;
//   - the list, an unchanged upload and a taken name at 64 and 1,024 connections (wrk),
//     all answered from memory, with p99/p50;
//   - 1,000,000 pipelined lists on one connection (PipelinedLoad.h);
//   - 1,024 connections of mixed work (a quarter each: list, unchanged upload, raising
//     upload, registration; LoadClient.h): every kind's p50 and p99 and their ratio,
//     and the same client's against nginx.
// The server serves a file of 1,000,000 players, filled straight through SQLite.
// The load client runs on cores of its own (CoreSplit.h); both servers share the other
// cores and run one socket thread (nginx: worker) per core of theirs, or
// QUARVO_BENCH_SOCKET_THREADS=N each.
// scripts/bench.sh installs nginx and wrk; without them the cases say so and skip.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchDatabase.h"
#include "BenchServerProcess.h"
#include "CoreSplit.h"
#include "LoadClient.h"
#include "NginxFloor.h"
#include "PipelinedLoad.h"
#include "WrkLoad.h"
#include "server/http/OpenFileLimit.h"

namespace {

constexpr long long kPlayers = 1'000'000;
constexpr int kWrkSeconds = 3;
constexpr int kWarmUpSeconds = 2;
constexpr long long kPipelined = 1'000'000;
constexpr std::chrono::milliseconds kMixedTime{3000};
constexpr int kMixedConnections = 1024;
constexpr int kMixedClientThreads = 8;

const std::string kNameCheck = "/Ranking/Quarvo_NameCheck.php";
const std::string kUpload = "/Ranking/Quarvo_insertRanking.php";
const std::string kList = "/Ranking/Quarvo_loadRanking.php";

const bench::CoreSplit& cores() {
    static const bench::CoreSplit split;
    return split;
}

// The ranking server's socket threads and nginx's workers, the same for both: one per
// core of the servers' share, or QUARVO_BENCH_SOCKET_THREADS.
int socketThreads() {
    if (const char* asked = std::getenv("QUARVO_BENCH_SOCKET_THREADS"); asked && std::atoi(asked) > 0) return std::atoi(asked);
    return cores().serverCores();
}

std::filesystem::path benchDir() {
    static std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / ("quarvo-floor-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// Both servers, started once for every case.
struct Servers {
    std::unique_ptr<bench::ServerProcess> quarvo;
    std::unique_ptr<bench::NginxFloor> nginx;
    std::string why;  // why they are not there
};

Servers& servers() {
    static Servers both = [] {
        Servers made;
        std::string database = (benchDir() / "players.db").string();
        if (!bench::fillDatabase(database, kPlayers)) {
            made.why = "the benchmark's database could not be filled";
            return made;
        }
        // The servers inherit the servers' cores; this thread, and the load it starts, the client's.
        cores().runOnServerCores();
        made.quarvo = std::make_unique<bench::ServerProcess>();
        if (!made.quarvo->start(database, {"--idle-timeout", "600", "--threads", std::to_string(socketThreads())})) made.why = "the ranking server did not start";
        made.nginx = std::make_unique<bench::NginxFloor>(benchDir() / "nginx", socketThreads());
        cores().runOnClientCores();
        if (!made.nginx->running()) made.why = "nginx is not installed or did not start (scripts/bench.sh installs it)";
        if (!made.why.empty()) return made;
        // A fresh server still settles on its file for a moment: warm both up first.
        for (int port : {made.quarvo->port(), made.nginx->port()}) {
            bench::runWrk(benchDir(), port, kList, 64, 4, kWarmUpSeconds);
        }
        return made;
    }();
    return both;
}

bool ready(benchmark::State& state) {
    Servers& both = servers();
    if (!both.why.empty()) {
        state.SkipWithError(both.why.c_str());
        return false;
    }
    return true;
}

void putRatio(benchmark::State& state, const char* what, double ours, double floor) {
    state.counters[what] = floor > 0 ? ours / floor : 0;
}

// One script at `connections` kept-alive connections, through wrk, against both.
void BM_Wrk(benchmark::State& state, const std::string& path) {
    if (!ready(state)) return;
    int connections = static_cast<int>(state.range(0));
    int threads = std::min(connections, connections >= 1024 ? 8 : 4);
    bench::WrkResult ours;
    bench::WrkResult floor;
    for (auto _ : state) {
        ours = bench::runWrk(benchDir(), servers().quarvo->port(), path, connections, threads, kWrkSeconds);
        floor = bench::runWrk(benchDir(), servers().nginx->port(), path, connections, threads, kWrkSeconds);
        state.SetIterationTime(kWrkSeconds);
    }
    if (!ours.ran || !floor.ran) return state.SkipWithError("wrk did not run (scripts/bench.sh installs it)");
    state.counters["requests_per_s"] = ours.requestsPerSecond;
    state.counters["p50_ms"] = ours.p50Ms;
    state.counters["p99_ms"] = ours.p99Ms;
    state.counters["failed"] = static_cast<double>(ours.errors);
    state.counters["not_served"] = static_cast<double>(ours.notServed);
    state.counters["nginx_requests_per_s"] = floor.requestsPerSecond;
    state.counters["nginx_p99_ms"] = floor.p99Ms;
    state.counters["tail_ratio"] = ours.p50Ms > 0 ? ours.p99Ms / ours.p50Ms : 0;
    putRatio(state, "rate_ratio", ours.requestsPerSecond, floor.requestsPerSecond);
    putRatio(state, "p99_ratio", ours.p99Ms, floor.p99Ms);
}

std::string listRequest(const std::string& name) {
    return bench::formPost(kList, "UserName=" + name + "&UserScore=0");
}

void BM_Pipelined(benchmark::State& state) {
    if (!ready(state)) return;
    bench::PipelinedResult ours;
    bench::PipelinedResult floor;
    std::string request = listRequest(bench::filledName(4242));
    for (auto _ : state) {
        ours = bench::runPipelined(servers().quarvo->port(), request, kPipelined, std::chrono::seconds(120));
        floor = bench::runPipelined(servers().nginx->port(), request, kPipelined, std::chrono::seconds(120));
        state.SetIterationTime(ours.seconds);
    }
    state.counters["requests_per_s"] = ours.requestsPerSecond();
    state.counters["failed"] = static_cast<double>(kPipelined - ours.answered);
    state.counters["nginx_requests_per_s"] = floor.requestsPerSecond();
    putRatio(state, "rate_ratio", ours.requestsPerSecond(), floor.requestsPerSecond());
}

// The mixed crowd: connection c does kind c % 4 all along.
enum Kind { List, UnchangedUpload, RaisingUpload, Registration, Kinds };
const char* kKindNames[Kinds] = {"list", "unchanged_upload", "raising_upload", "registration"};

std::atomic<long long> nextRaise{2'000'000};
std::atomic<long long> nextNewName{0};

std::string mixedRequest(int connection, long long n) {
    std::uint64_t mixed = static_cast<std::uint64_t>(connection) * 1'000'003ULL + static_cast<std::uint64_t>(n) * 7919ULL;
    std::string player = bench::filledName(static_cast<long long>(std::mt19937_64(mixed)() % kPlayers));
    switch (connection % Kinds) {
        case List: return listRequest(player);
        case UnchangedUpload: return bench::formPost(kUpload, "UserName=" + player + "&UserScore=0");
        case RaisingUpload:
            return bench::formPost(kUpload, "UserName=" + player + "&UserScore=" + std::to_string(nextRaise++));
        default: break;
    }
    char name[32];
    std::snprintf(name, sizeof name, "m%09lld", nextNewName++);
    return bench::formPost(kNameCheck, std::string("UserName=") + name + "&UserScore=0");
}

double percentileOf(std::vector<double>& values, double fraction) {
    bench::LoadResult holder;
    holder.latenciesMs = std::move(values);
    double value = holder.percentile(fraction);
    values = std::move(holder.latenciesMs);
    return value;
}

void BM_MixedCrowd(benchmark::State& state) {
    if (!ready(state)) return;
    bench::LoadResult ours;
    bench::LoadResult floor;
    for (auto _ : state) {
        bench::LoadRun quarvo(servers().quarvo->port(), kMixedConnections, mixedRequest);
        ours = quarvo.run(kMixedTime, kMixedClientThreads);
        bench::LoadRun nginx(servers().nginx->port(), kMixedConnections, mixedRequest);
        floor = nginx.run(kMixedTime, kMixedClientThreads);
        state.SetIterationTime(ours.seconds);
    }
    state.counters["requests_per_s"] = static_cast<double>(ours.requests) / ours.seconds;
    state.counters["failed"] = static_cast<double>(ours.failures);
    state.counters["refused"] = static_cast<double>(ours.refused);
    double worst = 0;
    for (int kind = 0; kind < Kinds; ++kind) {
        std::vector<double> latencies;
        for (std::size_t c = kind; c < ours.latenciesByConnection.size(); c += Kinds) {
            latencies.insert(latencies.end(), ours.latenciesByConnection[c].begin(), ours.latenciesByConnection[c].end());
        }
        double p50 = percentileOf(latencies, 0.50);
        double p99 = percentileOf(latencies, 0.99);
        std::string name = kKindNames[kind];
        state.counters[name + "_per_s"] = static_cast<double>(latencies.size()) / ours.seconds;
        state.counters[name + "_p50_ms"] = p50;
        state.counters[name + "_p99_ms"] = p99;
        state.counters[name + "_tail_ratio"] = p50 > 0 ? p99 / p50 : 0;
        worst = std::max(worst, p50 > 0 ? p99 / p50 : 0);
    }
    state.counters["worst_tail_ratio"] = worst;
    double floorP50 = floor.percentile(0.50);
    state.counters["nginx_requests_per_s"] = static_cast<double>(floor.requests) / floor.seconds;
    state.counters["nginx_p50_ms"] = floorP50;
    state.counters["nginx_p99_ms"] = floor.percentile(0.99);
    state.counters["nginx_tail_ratio"] = floorP50 > 0 ? floor.percentile(0.99) / floorP50 : 0;
}

void registerAll() {
    const std::map<std::string, std::string> fromMemory = {
        {"list", kList}, {"unchanged_upload", kUpload}, {"taken_name", kNameCheck}};
    for (const auto& [name, path] : fromMemory) {
        auto* bench = benchmark::RegisterBenchmark(("ServerFloor/" + name).c_str(),
                                                   [path = path](benchmark::State& state) { BM_Wrk(state, path); });
        bench->ArgName("connections");
        if (name == "list") bench->Arg(1);
        bench->Arg(64)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("ServerFloor/pipelined_list", BM_Pipelined)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ServerFloor/mixed_crowd", BM_MixedCrowd)
        ->ArgName("connections")->Arg(kMixedConnections)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    ranking::raiseOpenFileLimit();  // 1,024 connections on this side too
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("server_cores", std::to_string(cores().serverCores()));
    benchmark::AddCustomContext("client_cores", std::to_string(cores().clientCores()));
    benchmark::AddCustomContext("socket_threads", std::to_string(socketThreads()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers().quarvo.reset();
    servers().nginx.reset();
    std::error_code ignored;
    std::filesystem::remove_all(benchDir(), ignored);
    return 0;
}
