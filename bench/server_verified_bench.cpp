// The ranking server with verified scores, as a separate process on loopback: proven
// uploads at 1, 16 and 64 kept-alive connections (each a whole game replayed by the
// game's own rules, each with a ticket of its own), one replay on its own, the list
// alone, and the list beside 64 connections of proven uploads. Two games are proven: a
// hurried one (drops until the board is full, a dozen turns) and a careful player's
// (a couple of hundred turns, as a real game goes). Counters: requests (or proven
// uploads) per second, latency percentiles, failures, how many uploads the server
// counted as proven (its metrics), the size of the proof and the server's memory.
// QUARVO_BENCH_SERVER_ARGS="--replay-threads 7" compares the server's settings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchServerProcess.h"
#include "CarefulGames.h"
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

enum GameKind { kHurried = 0, kCareful = 1 };

struct Served {
    std::filesystem::path dir;
    std::unique_ptr<bench::ServerProcess> server;
    real_proofs::Game games[2];
};

real_proofs::Game carefulGame() {
    const bench::PlayedGame played = bench::playCarefulGame(3, 1 << 20);
    return {played.seed, played.log, played.log.empty() ? -1 : played.score, 0};
}

// One server for every case, its players registered with their key.
Served& served() {
    static Served current = [] {
        Served made;
        made.dir = std::filesystem::temp_directory_path() / ("quarvo-verified-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made.dir);
        real_proofs::writeSecret(made.dir / "secret");
        made.games[kHurried] = real_proofs::droppedGame(11);
        made.games[kCareful] = carefulGame();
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

const real_proofs::Game& gameOf(const benchmark::State& state) { return served().games[state.range(1)]; }

// Each upload brings a ticket of its own (dealt an hour ago) for the same deal.
bench::RequestMaker provenUploads(const real_proofs::Game& game) {
    return [&game](int connection, long long) {
        std::string proof =
            real_proofs::proofField(real_proofs::ticket(game.seed, 3'600'000, real_proofs::freshId()), game.log);
        return bench::formPost(kUpload, "UserName=" + playerName(connection % kPlayers) +
                                            "&UserScore=" + std::to_string(game.score) + "&Proof=" + proof +
                                            "&UserKey=" + kKey);
    };
}

// The server's own count of proofs it took, from its metrics.
double provenSoFar(const bench::ServerProcess& server) {
    if (server.adminPort() < 0) return -1;
    httplib::Client admin("127.0.0.1", server.adminPort());
    auto reply = admin.Get("/metrics");
    if (!reply) return -1;
    static const std::regex kVerified(R"(quarvo_proofs_total\{outcome="verified"\} ([0-9.e+]+))");
    std::smatch found;
    return std::regex_search(reply->body, found, kVerified) ? std::stod(found[1].str()) : 0;
}

void describeGame(benchmark::State& state, const real_proofs::Game& game) {
    state.counters["proof_bytes"] = static_cast<double>(
        real_proofs::proofField(real_proofs::ticket(game.seed, 0, real_proofs::freshId()), game.log).size());
    state.counters["game_actions"] = static_cast<double>(game.log.size() * 2);
    state.SetLabel(state.range(1) == kCareful ? "careful game" : "hurried game");
}

std::string listRequest(int connection, long long) {
    return bench::formPost(kList, "UserName=" + playerName(connection % kPlayers) + "&UserScore=0");
}

void report(benchmark::State& state, const std::string& prefix, bench::LoadResult& result) {
    state.counters[prefix + "per_s"] = static_cast<double>(result.requests) / result.seconds;
    state.counters[prefix + "p50_ms"] = result.percentile(0.50);
    state.counters[prefix + "p99_ms"] = result.percentile(0.99);
    state.counters[prefix + "failed"] = static_cast<double>(result.failures);
    state.counters[prefix + "refused"] = static_cast<double>(result.refused);
}

void BM_ProvenUploads(benchmark::State& state) {
    Served& now = served();
    const real_proofs::Game& game = gameOf(state);
    if (!now.server || game.score <= 0) return state.SkipWithError("no server, or no game to prove");
    bench::LoadResult result;
    const double provenBefore = provenSoFar(*now.server);
    for (auto _ : state) {
        bench::LoadRun run(now.server->port(), static_cast<int>(state.range(0)), provenUploads(game));
        result = run.run(kRunTime, kClientThreads);
    }
    report(state, "uploads_", result);
    state.counters["uploads_proven"] = provenSoFar(*now.server) - provenBefore;
    describeGame(state, game);
    state.counters["server_rss_MB"] = now.server->residentMegabytes();
}

// One replay of the game on this thread, as a replay worker runs it (its engine made on
// the first replay and kept).
void BM_ReplayOneGame(benchmark::State& state) {
    const real_proofs::Game& game = gameOf(state);
    if (game.score <= 0) return state.SkipWithError("no game to replay");
    for (auto _ : state) benchmark::DoNotOptimize(replayGame(game.seed, game.log));
    describeGame(state, game);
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
    const real_proofs::Game& game = gameOf(state);
    if (!now.server || game.score <= 0) return state.SkipWithError("no server, or no game to prove");
    bench::LoadResult lists;
    bench::LoadResult uploads;
    const double provenBefore = provenSoFar(*now.server);
    for (auto _ : state) {
        bench::LoadRun uploadRun(now.server->port(), kPlayers, provenUploads(game));
        std::thread uploading([&] { uploads = uploadRun.run(kRunTime, kClientThreads); });
        bench::LoadRun listRun(now.server->port(), static_cast<int>(state.range(0)), listRequest);
        lists = listRun.run(kRunTime, kClientThreads);
        uploading.join();
    }
    report(state, "lists_", lists);
    report(state, "uploads_", uploads);
    state.counters["uploads_proven"] = provenSoFar(*now.server) - provenBefore;
    describeGame(state, game);
    state.counters["server_rss_MB"] = now.server->residentMegabytes();
}

}  // namespace

// Arguments: connections, then the game (0 hurried, 1 careful).
BENCHMARK(BM_ProvenUploads)
    ->ArgsProduct({{1, 16, 64}, {kHurried, kCareful}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayOneGame)->Args({1, kHurried})->Args({1, kCareful})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBesideProvenUploads)
    ->ArgsProduct({{16}, {kHurried, kCareful}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    served().server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(served().dir, ignored);
    bench::removeScratchDir();
    return 0;
}
