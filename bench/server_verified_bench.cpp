// The ranking server with verified scores, as a separate process on loopback: proven
// uploads at 1, 16 and 64 kept-alive connections (each a whole game of drops replayed
// by the game's own rules, each with a ticket of its own), one replay on its own, the
// list alone, and the list beside 64 connections of proven uploads. Counters: requests (or proven uploads) per
// second, latency percentiles, failures, the size of the proof.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchServerProcess.h"
#include "LoadClient.h"
#include "tests/server/RealProofs.h"

namespace {

constexpr std::chrono::milliseconds kRunTime{2000};
constexpr int kClientThreads = 4;
constexpr int kPlayers = 64;
const std::string kKey = "0123456789abcdef0123456789abcdef";

const std::string kNameCheck = "/Ranking/Quarvo_NameCheck.php";
const std::string kUpload = "/Ranking/Quarvo_insertRanking.php";
const std::string kList = "/Ranking/Quarvo_loadRanking.php";

std::string playerName(int i) { return "prov" + std::to_string(1000 + i); }

struct Served {
    std::filesystem::path dir;
    std::unique_ptr<bench::ServerProcess> server;
    real_proofs::Game game;
};

// One server for every case, its players registered with their key.
Served& served() {
    static Served current = [] {
        Served made;
        made.dir = std::filesystem::temp_directory_path() / ("quarvo-verified-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made.dir);
        real_proofs::writeSecret(made.dir / "secret");
        made.game = real_proofs::droppedGame(11);
        made.server = std::make_unique<bench::ServerProcess>();
        if (!made.server->start((made.dir / "ranking.db").string(),
                                {"--verified-scores", "--secret-file", (made.dir / "secret").string()})) {
            made.server.reset();
            return made;
        }
        httplib::Client client("127.0.0.1", made.server->port());
        for (int i = 0; i < kPlayers; ++i) {
            client.Post(kNameCheck, "UserName=" + playerName(i) + "&UserScore=0&UserKey=" + kKey,
                        "application/x-www-form-urlencoded");
        }
        return made;
    }();
    return current;
}

// Each upload brings a ticket of its own (dealt an hour ago) for the same deal.
std::string provenUpload(int connection, long long) {
    const Served& now = served();
    std::string proof = real_proofs::proofField(
        real_proofs::ticket(now.game.seed, 3'600'000, real_proofs::freshId()), now.game.log);
    return bench::formPost(kUpload, "UserName=" + playerName(connection % kPlayers) +
                                        "&UserScore=" + std::to_string(now.game.score) + "&Proof=" + proof +
                                        "&UserKey=" + kKey);
}

std::string listRequest(int connection, long long) {
    return bench::formPost(kList, "UserName=" + playerName(connection % kPlayers) + "&UserScore=0");
}

void report(benchmark::State& state, const std::string& prefix, bench::LoadResult& result) {
    state.counters[prefix + "per_s"] = static_cast<double>(result.requests) / result.seconds;
    state.counters[prefix + "p50_ms"] = result.percentile(0.50);
    state.counters[prefix + "p99_ms"] = result.percentile(0.99);
    state.counters[prefix + "failed"] = static_cast<double>(result.failures);
}

void BM_ProvenUploads(benchmark::State& state) {
    Served& now = served();
    if (!now.server || now.game.score <= 0) return state.SkipWithError("no server, or no game to prove");
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(now.server->port(), static_cast<int>(state.range(0)), provenUpload);
        result = run.run(kRunTime, kClientThreads);
    }
    report(state, "uploads_", result);
    state.counters["proof_bytes"] = static_cast<double>(
        real_proofs::proofField(real_proofs::ticket(now.game.seed, 0, real_proofs::freshId()), now.game.log).size());
    state.counters["game_drops"] = static_cast<double>((now.game.log.size() - 1) * 2);
    state.counters["server_rss_MB"] = now.server->residentMegabytes();
}

// One replay of the game on this thread, as a replay worker runs it (its engine made on
// the first replay and kept).
void BM_ReplayOneGame(benchmark::State& state) {
    const real_proofs::Game& game = served().game;
    if (game.score <= 0) return state.SkipWithError("no game to replay");
    for (auto _ : state) benchmark::DoNotOptimize(replayGame(game.seed, game.log));
    state.counters["game_drops"] = static_cast<double>((game.log.size() - 1) * 2);
}

void BM_List(benchmark::State& state) {
    Served& now = served();
    if (!now.server) return state.SkipWithError("no server");
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(now.server->port(), static_cast<int>(state.range(0)), listRequest);
        result = run.run(kRunTime, kClientThreads);
    }
    report(state, "lists_", result);
}

// The list's connections beside 64 connections of proven uploads, both at once.
void BM_ListBesideProvenUploads(benchmark::State& state) {
    Served& now = served();
    if (!now.server || now.game.score <= 0) return state.SkipWithError("no server, or no game to prove");
    bench::LoadResult lists;
    bench::LoadResult uploads;
    for (auto _ : state) {
        bench::LoadRun uploadRun(now.server->port(), kPlayers, provenUpload);
        std::thread uploading([&] { uploads = uploadRun.run(kRunTime, kClientThreads); });
        bench::LoadRun listRun(now.server->port(), static_cast<int>(state.range(0)), listRequest);
        lists = listRun.run(kRunTime, kClientThreads);
        uploading.join();
    }
    report(state, "lists_", lists);
    report(state, "uploads_", uploads);
}

}  // namespace

BENCHMARK(BM_ProvenUploads)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayOneGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBesideProvenUploads)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    served().server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(served().dir, ignored);
    return 0;
}
