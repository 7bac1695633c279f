// The ranking server under load, as a separate process on loopback: the list, an
// unchanged upload, a raising upload and a registration at 1, 16, 64 and 1,024 kept-alive
// connections, on 10,000 and 1,000,000 players, alone and beside 10,000 idle connections
// and 64 clients sending one byte a second. Counters: requests per second, latency
// percentiles, failures, and the server's resident memory (peak during the run, and at
// its end). The start-up time of the server on each file is measured first.
//
// Each file is filled straight through SQLite, then one server per file serves every case
// of that file in turn (registrations and raises add up along the way).
//
// Beside the writes, the floor of each file measured in the same run (WriteFloor.h): the
// disk's sync time and SQLite's rate of a batch of the same writes in one transaction.
// Beside them nginx's `return 200 "ok"` (NginxFloor.h) under the same client and the
// same requests at the same connections. A raising upload and a registration at C
// connections are held to min(C / sync time, batch rate, 0.6 of nginx at C);
// `of_floor` says how close they come. Beside it `of_batches_floor`: the share of
// SQLite's rate in batches of C writes one after the other, what the disk allows a
// group commit of C writers before any network or reply.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchDatabase.h"
#include "BenchServerProcess.h"
#include "HostileClients.h"
#include "LoadClient.h"
#include "NginxFloor.h"
#include "WriteFloor.h"
#include "server/http/OpenFileLimit.h"

namespace {

constexpr std::chrono::milliseconds kRunTime{2000};
constexpr int kIdleConnections = 10'000;
constexpr int kSlowClients = 64;
constexpr int kClientThreads = 4;

const std::string kNameCheck = "/Ranking/Quarvo_NameCheck.php";
const std::string kUpload = "/Ranking/Quarvo_insertRanking.php";
const std::string kList = "/Ranking/Quarvo_loadRanking.php";

std::string gameBody(const std::string& name, long long score) {
    return "UserName=" + name + "&UserScore=" + std::to_string(score);
}

std::filesystem::path benchDir() {
    static std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / ("quarvo-load-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// One running server per player count, with whatever hostile clients the case wants.
struct Served {
    long long players = 0;
    std::unique_ptr<bench::ServerProcess> server;
    std::unique_ptr<bench::HostileClients> hostile;
};
Served& served() {
    static Served current;
    return current;
}

void stopServed() {
    served().hostile.reset();
    served().server.reset();
}

// Scores above every score so far (raises) and names never used (registrations), across cases.
std::atomic<long long> nextRaise{2'000'000};
std::atomic<long long> nextNewName{0};

// The database file for this many players, filled on first use; the seconds it took.
std::string databaseFor(long long players, double& fillSeconds) {
    std::string database = (benchDir() / ("players-" + std::to_string(players) + ".db")).string();
    fillSeconds = 0;
    if (std::filesystem::exists(database)) return database;
    auto started = bench::Clock::now();
    if (!bench::fillDatabase(database, players)) return {};
    fillSeconds = std::chrono::duration<double>(bench::Clock::now() - started).count();
    return database;
}

// Starts a server on the file for this many players (stopping the one before); the
// seconds from launch to listening, or a negative number when it failed.
double startServer(long long players, double& fillSeconds) {
    stopServed();
    std::string database = databaseFor(players, fillSeconds);
    if (database.empty()) return -1;
    auto server = std::make_unique<bench::ServerProcess>();
    auto started = bench::Clock::now();
    // The idle connections must stay for the whole of a case; the slow ones are cut
    // at the usual request deadline.
    if (!server->start(database, {"--idle-timeout", "600"})) return -1;
    double seconds = std::chrono::duration<double>(bench::Clock::now() - started).count();
    served().server = std::move(server);
    served().players = players;
    return seconds;
}

// The floor of the writes on a file of this many players, measured once per run.
struct WriteFloor {
    double syncSeconds = 0;
    double raisesPerSecond = 0;
    double registrationsPerSecond = 0;
    // Batches of as many writes as there are connections, one after the other.
    std::map<int, double> raisesInBatchesOf;
    std::map<int, double> registrationsInBatchesOf;
};
constexpr int kWriteConnections[] = {64, 1024};
std::map<long long, WriteFloor>& writeFloors() {
    static std::map<long long, WriteFloor> floors;
    return floors;
}

// A file of its own with the same players, so the server's file stays as the loads left it.
void BM_WriteFloor(benchmark::State& state) {
    constexpr int kBatch = 20'000;
    long long players = state.range(0);
    std::string database = (benchDir() / ("floor-" + std::to_string(players) + ".db")).string();
    if (!std::filesystem::exists(database) && !bench::fillDatabase(database, players)) {
        return state.SkipWithError("the floor's database could not be filled");
    }
    WriteFloor floor;
    long long nextName = 0;
    for (auto _ : state) {
        floor.syncSeconds = bench::medianSyncSeconds(benchDir().string());
        floor.raisesPerSecond = bench::batchWritesPerSecond(database, false, kBatch, players, nextName);
        floor.registrationsPerSecond = bench::batchWritesPerSecond(database, true, kBatch, players, nextName);
        for (int connections : kWriteConnections) {
            int batches = std::max(20, kBatch / connections);
            floor.raisesInBatchesOf[connections] =
                bench::batchedWritesPerSecond(database, false, connections, batches, players, nextName);
            floor.registrationsInBatchesOf[connections] =
                bench::batchedWritesPerSecond(database, true, connections, batches, players, nextName);
        }
    }
    if (floor.syncSeconds <= 0 || floor.raisesPerSecond <= 0 || floor.registrationsPerSecond <= 0) {
        return state.SkipWithError("measuring the floor failed");
    }
    writeFloors()[players] = floor;
    state.counters["sync_ms"] = floor.syncSeconds * 1000;
    state.counters["batch_raises_per_s"] = floor.raisesPerSecond;
    state.counters["batch_registrations_per_s"] = floor.registrationsPerSecond;
    for (int connections : kWriteConnections) {
        std::string of = "_in_" + std::to_string(connections) + "s_per_s";
        state.counters["raises" + of] = floor.raisesInBatchesOf[connections];
        state.counters["registrations" + of] = floor.registrationsInBatchesOf[connections];
    }
}

// nginx's rate at this many connections, measured once per run.
std::map<int, double>& nginxRates() {
    static std::map<int, double> rates;
    return rates;
}

// The same client and the same upload requests against a bare nginx.
void BM_NginxFloor(benchmark::State& state) {
    int connections = static_cast<int>(state.range(0));
    int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bench::NginxFloor nginx(benchDir() / "nginx", workers);
    if (!nginx.running()) return state.SkipWithError("nginx is not installed or did not start (scripts/bench.sh installs it)");
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(nginx.port(), connections, [](int c, long long n) {
            return bench::formPost(kUpload, gameBody(bench::filledName(c), 2'000'000 + n));
        });
        result = run.run(kRunTime, std::min(connections, kClientThreads));
        state.SetIterationTime(result.seconds);
    }
    double perSecond = static_cast<double>(result.requests) / result.seconds;
    nginxRates()[connections] = perSecond;
    state.counters["requests_per_s"] = perSecond;
    state.counters["p50_ms"] = result.percentile(0.50);
    state.counters["p99_ms"] = result.percentile(0.99);
}

// The rate of batches of `connections` writes one after the other on this file (the
// disk's and SQLite's share alone of what a write at that many connections costs); 0
// when not measured.
double batchesFloorFor(const std::string& workload, long long players, int connections) {
    auto found = writeFloors().find(players);
    if (found == writeFloors().end()) return 0;
    const auto& rates = workload == "raising_upload" ? found->second.raisesInBatchesOf
                        : workload == "registration" ? found->second.registrationsInBatchesOf
                                                     : std::map<int, double>{};
    auto rate = rates.find(connections);
    return rate == rates.end() ? 0 : rate->second;
}

// The floor of a write workload at this many connections; 0 for a workload that does
// not write or a file whose floor was not measured.
double floorFor(const std::string& workload, long long players, int connections) {
    auto found = writeFloors().find(players);
    if (found == writeFloors().end()) return 0;
    const WriteFloor& floor = found->second;
    double batch = workload == "raising_upload" ? floor.raisesPerSecond
                   : workload == "registration" ? floor.registrationsPerSecond
                                                : 0;
    if (batch <= 0) return 0;
    double least = std::min(connections / floor.syncSeconds, batch);
    if (auto nginx = nginxRates().find(connections); nginx != nginxRates().end()) {
        least = std::min(least, 0.6 * nginx->second);
    }
    return least;
}

void BM_StartUp(benchmark::State& state) {
    double fillSeconds = 0;
    double seconds = 0;
    for (auto _ : state) seconds = startServer(state.range(0), fillSeconds);
    if (seconds < 0) return state.SkipWithError("the server did not start");
    state.counters["startup_s"] = seconds;
    state.counters["maxrss_MB"] = served().server->residentMegabytes();
    if (fillSeconds > 0) state.counters["fill_s"] = fillSeconds;
}

// A connection that sent part of a request head and then waits.
class RawHead {
public:
    RawHead(int port, std::size_t bytes) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        std::string head = "POST /Ranking/Quarvo_loadRanking.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        while (head.size() + 110 < bytes) head += "X-Pad: " + std::string(100, 'a') + "\r\n";
        ::send(fd_, head.data(), head.size(), MSG_NOSIGNAL);
    }
    ~RawHead() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawHead(const RawHead&) = delete;
    RawHead& operator=(const RawHead&) = delete;

private:
    int fd_ = -1;
};

using Workload = std::function<std::string(long long players, int connection, long long n)>;

std::string randomPlayer(long long players, int connection, long long n) {
    std::uint64_t mixed = static_cast<std::uint64_t>(connection) * 1'000'003ULL + static_cast<std::uint64_t>(n) * 7919ULL;
    return bench::filledName(static_cast<long long>(std::mt19937_64(mixed)() % static_cast<std::uint64_t>(players)));
}

const std::map<std::string, Workload>& workloads() {
    static const std::map<std::string, Workload> all = {
        {"list", [](long long players, int c, long long n) {
             return bench::formPost(kList, gameBody(randomPlayer(players, c, n), 0));
         }},
        {"unchanged_upload", [](long long players, int c, long long n) {
             return bench::formPost(kUpload, gameBody(randomPlayer(players, c, n), 0));
         }},
        {"raising_upload", [](long long players, int c, long long n) {
             return bench::formPost(kUpload, gameBody(randomPlayer(players, c, n), nextRaise++));
         }},
        {"registration", [](long long, int, long long) {
             char name[32];
             std::snprintf(name, sizeof name, "n%09lld", nextNewName++);
             return bench::formPost(kNameCheck, gameBody(name, 0));
         }},
    };
    return all;
}

void BM_Load(benchmark::State& state, const std::string& workloadName) {
    long long players = state.range(0);
    int connections = static_cast<int>(state.range(1));
    bool hostile = state.range(2) != 0;
    Served& now = served();
    double fillSeconds = 0;
    if ((!now.server || now.players != players) && startServer(players, fillSeconds) < 0) {
        return state.SkipWithError("the server did not start");
    }
    if (hostile && !now.hostile) {
        now.hostile = std::make_unique<bench::HostileClients>(now.server->port(), kIdleConnections, kSlowClients);
    }
    if (!hostile) now.hostile.reset();
    const Workload& workload = workloads().at(workloadName);
    bench::LoadResult result;
    double peakMegabytes = 0;
    for (auto _ : state) {
        bench::LoadRun run(now.server->port(), connections,
                           [&workload, players](int c, long long n) { return workload(players, c, n); });
        std::atomic<bool> running{true};
        std::thread sampler([&] {
            while (running) {
                peakMegabytes = std::max(peakMegabytes, now.server->residentMegabytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        result = run.run(kRunTime, std::min(connections, kClientThreads));
        running = false;
        sampler.join();
        state.SetIterationTime(result.seconds);
    }
    double perSecond = static_cast<double>(result.requests) / result.seconds;
    state.counters["requests_per_s"] = perSecond;
    if (double floor = floorFor(workloadName, players, connections); floor > 0) {
        state.counters["floor_per_s"] = floor;
        state.counters["of_floor"] = perSecond / floor;
    }
    if (double batches = batchesFloorFor(workloadName, players, connections); batches > 0) {
        state.counters["batches_floor_per_s"] = batches;
        state.counters["of_batches_floor"] = perSecond / batches;
    }
    state.counters["p50_ms"] = result.percentile(0.50);
    state.counters["p99_ms"] = result.percentile(0.99);
    state.counters["max_ms"] = result.percentile(1.0);
    state.counters["failed"] = static_cast<double>(result.failures);
    state.counters["refused"] = static_cast<double>(result.refused);
    state.counters["maxrss_MB"] = peakMegabytes;
    state.counters["server_rss_MB"] = now.server->residentMegabytes();
    if (hostile) state.counters["idle_open"] = static_cast<double>(now.hostile->idleOpen());
}

// Holds `count` connections that each sent `bytes` of a request head that never ends.
std::vector<std::unique_ptr<RawHead>> openHeads(int port, int count, std::size_t bytes) {
    std::vector<std::unique_ptr<RawHead>> heads;
    for (int i = 0; i < count; ++i) heads.push_back(std::make_unique<RawHead>(port, bytes));
    return heads;
}

// What a connection costs the server while it floods its head up to just below the cap,
// and whether the memory of a crowd of idle, slow and flooding clients comes back once
// they leave.
void BM_CrowdComesAndGoes(benchmark::State& state) {
    constexpr int kFlooders = 1000;
    constexpr std::size_t kHeadBytes = 8000;  // just below the 8 KiB cap
    double fillSeconds = 0;
    if (startServer(10'000, fillSeconds) < 0) return state.SkipWithError("the server did not start");
    bench::ServerProcess& server = *served().server;
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); };
    for (auto _ : state) {
        settle();
        double before = server.residentMegabytes();
        {
            auto heads = openHeads(server.port(), kFlooders, kHeadBytes);
            settle();
            double flooded = server.residentMegabytes();
            state.counters["flood_KiB_per_connection"] = (flooded - before) * 1024.0 / kFlooders;
            bench::HostileClients crowd(server.port(), kIdleConnections, kSlowClients);
            settle();
            state.counters["crowd_rss_MB"] = server.residentMegabytes();
        }
        settle();
        state.counters["before_rss_MB"] = before;
        state.counters["after_rss_MB"] = server.residentMegabytes();
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("NginxFloor", BM_NginxFloor)
        ->ArgName("connections")->Arg(64)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ServerCrowdComesAndGoes", BM_CrowdComesAndGoes)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    for (long long players : {10'000LL, 1'000'000LL}) {
        benchmark::RegisterBenchmark("WriteFloor", BM_WriteFloor)
            ->ArgName("players")->Arg(players)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ServerStartUp", BM_StartUp)
            ->ArgName("players")->Arg(players)->Iterations(1)->Unit(benchmark::kMillisecond);
        for (int hostile : {0, 1}) {
            for (const char* workload : {"list", "unchanged_upload", "raising_upload", "registration"}) {
                auto* bench = benchmark::RegisterBenchmark(
                    (std::string("ServerLoad/") + workload).c_str(),
                    [workload](benchmark::State& state) { BM_Load(state, workload); });
                bench->ArgNames({"players", "connections", "hostile"});
                for (int connections : {1, 16, 64, 1024}) bench->Args({players, connections, hostile});
                bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    ranking::raiseOpenFileLimit();  // 10,000 idle connections and the load, on this side too
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopServed();
    std::error_code ignored;
    std::filesystem::remove_all(benchDir(), ignored);
    return 0;
}
