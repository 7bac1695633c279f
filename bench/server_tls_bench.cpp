// The ranking over HTTPS against plain HTTP, in one run and on one server setup: the
// list and the unchanged upload at 1, 64 and 1,024 kept-alive connections; fresh
// connections that each send one list request (with TLS: one full handshake each, so
// their rate is the handshakes a second); and the server's resident memory with 10,000
// idle TLS connections. The certificate is a P-256 one made for the run.
#include <benchmark/benchmark.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchDatabase.h"
#include "BenchServerProcess.h"
#include "LoadClient.h"
#include "server/http/OpenFileLimit.h"
#include "tests/server/http/TestCertificates.h"

namespace {

namespace asio = boost::asio;

constexpr std::chrono::milliseconds kRunTime{2000};
// Used both to fill the boards and to bound randomPlayer, so the two must stay the same number for
// requests to name players that were filled in.
constexpr long long kPlayers = 10'000;
constexpr int kIdleTlsConnections = 10'000;
constexpr int kClientThreads = 4;
constexpr int kHandshakeClients = 64;
constexpr int kHandshakeClientThreads = 8;

const std::string kUpload = "/Ranking/Quarvo_insertRanking.php";
const std::string kList = "/Ranking/Quarvo_loadRanking.php";

std::filesystem::path benchDir() {
    static std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / ("quarvo-tls-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// Made once, on first use. The TLS server's arguments and the client context both take this one
// pair, which is what lets the handshake verify.
const test_tls::CertificatePair& certificate() {
    static test_tls::CertificatePair pair = test_tls::makeCertificate(benchDir(), "bench");
    return pair;
}

// The client side trusts the run's certificate and checks it, as a browser would.
asio::ssl::context& clientContext() {
    static asio::ssl::context context = [] {
        asio::ssl::context made(asio::ssl::context::tls_client);
        boost::system::error_code ignored;
        // This is the only certificate put in the context's trust store, and verify_peer below
        // rejects a server whose certificate can't be traced to it.
        made.load_verify_file(certificate().certificate, ignored);
        made.set_verify_mode(asio::ssl::verify_peer, ignored);
        return made;
    }();
    return context;
}

// One server speaking TLS and one speaking plain HTTP, on copies of the same board.
struct Servers {
    // Both stay null until serverFor first starts them, so a filtered run starts only the servers
    // it needs.
    std::unique_ptr<bench::ServerProcess> plain;
    std::unique_ptr<bench::ServerProcess> tls;
};

Servers& servers() {
    static Servers running;
    return running;
}

// Starts the server on first use and hands out the same one afterwards. The slot keeps ownership,
// so the pointer holds until main resets it. On failure the result is null and the slot stays
// empty, so the next benchmark tries again.
bench::ServerProcess* serverFor(bool tls) {
    Servers& now = servers();
    auto& slot = tls ? now.tls : now.plain;
    if (slot) return slot.get();
    std::string database = (benchDir() / (tls ? "tls.db" : "plain.db")).string();
    // A file left by an earlier attempt whose server didn't start is used again instead of being
    // filled twice.
    if (!std::filesystem::exists(database) && !bench::fillDatabase(database, kPlayers)) return nullptr;
    // The connection limit has to stay above kIdleTlsConnections, which the idle benchmark opens
    // on top of whatever else is still connected.
    std::vector<std::string> arguments = {"--idle-timeout", "600", "--max-connections", "30000"};
    if (tls) arguments.insert(arguments.end(), {"--tls-cert", certificate().certificate, "--tls-key", certificate().key});
    auto server = std::make_unique<bench::ServerProcess>();
    if (!server->start(database, arguments)) return nullptr;
    slot = std::move(server);
    return slot.get();
}

// The player depends only on the connection and the request number, so plain and TLS runs ask for
// the same players and client threads share no generator. Connection 2, request 3 seeds with
// 2,000,006 + 23,757 = 2,023,763, and the remainder picks a player from 0 to 9,999.
std::string randomPlayer(int connection, long long n) {
    std::uint64_t mixed = static_cast<std::uint64_t>(connection) * 1'000'003ULL + static_cast<std::uint64_t>(n) * 7919ULL;
    return bench::filledName(static_cast<long long>(std::mt19937_64(mixed)() % static_cast<std::uint64_t>(kPlayers)));
}

// The name goes in unescaped, so it must hold no character with a meaning in a form body, such as
// & or =.
std::string gameBody(const std::string& name, long long score) {
    return "UserName=" + name + "&UserScore=" + std::to_string(score);
}

// The request as a phone that keeps no connection sends it.
std::string closing(std::string request) {
    // Puts the header right after the request line, before the other headers. The request must
    // contain a line end: without one, npos + 2 wraps round to 1 and the text lands after the
    // first character.
    request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
    return request;
}

// Rates are over the load's own measured seconds. The memory is read once, after the load has
// ended, so it isn't a peak.
void report(benchmark::State& state, bench::LoadResult& result, bench::ServerProcess& server) {
    state.counters["requests_per_s"] = static_cast<double>(result.requests) / result.seconds;
    state.counters["connects_per_s"] = static_cast<double>(result.connects) / result.seconds;
    state.counters["p50_ms"] = result.percentile(0.50);
    state.counters["p99_ms"] = result.percentile(0.99);
    state.counters["failed"] = static_cast<double>(result.failures);
    state.counters["refused"] = static_cast<double>(result.refused);
    state.counters["server_rss_MB"] = server.residentMegabytes();
}

// range(0): 1 for TLS; range(1): connections; range(2): 1 for the upload, else the list.
void BM_KeptAlive(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    int connections = static_cast<int>(state.range(1));
    bool upload = state.range(2) != 0;
    bench::ServerProcess* server = serverFor(tls);
    if (!server) return state.SkipWithError("the server did not start");
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(
            server->port(), connections,
            [upload](int c, long long n) {
                return bench::formPost(upload ? kUpload : kList, gameBody(randomPlayer(c, n), 0));
            },
            tls ? &clientContext() : nullptr);
        // Never more threads than connections: one connection gets one thread, while 64 and 1,024
        // get four.
        result = run.run(kRunTime, std::min(connections, kClientThreads));
        state.SetIterationTime(result.seconds);
    }
    report(state, result, *server);
}

// Every request on a fresh connection: with TLS, connects_per_s is handshakes a second.
void BM_FreshConnections(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    bench::ServerProcess* server = serverFor(tls);
    if (!server) return state.SkipWithError("the server did not start");
    bench::LoadResult result;
    for (auto _ : state) {
        bench::LoadRun run(
            server->port(), kHandshakeClients,
            [](int c, long long n) { return closing(bench::formPost(kList, gameBody(randomPlayer(c, n), 0))); },
            tls ? &clientContext() : nullptr);
        result = run.run(kRunTime, kHandshakeClientThreads);
        state.SetIterationTime(result.seconds);
    }
    report(state, result, *server);
}

// TLS connections that finished their handshake and then wait, as kept-alive phones do.
class IdleTlsConnections {
public:
    // Queues every connect first, then drives them all on the calling thread. It returns when each
    // connection has finished its handshake or failed, and the sockets stay open until this object
    // is destroyed.
    IdleTlsConnections(int port, int count) {
        asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        for (int i = 0; i < count; ++i) {
            auto stream = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(io_, clientContext());
            // The handlers hold this bare pointer. It stays valid when streams_ grows, because the
            // vector moves the unique_ptrs and not the streams they own.
            auto* raw = stream.get();
            raw->next_layer().async_connect(server, [this, raw](boost::system::error_code error) {
                if (error) return;
                raw->async_handshake(asio::ssl::stream_base::client, [this](boost::system::error_code shaken) {
                    // A plain int is enough, as handlers run only inside io_.run() on the
                    // constructing thread. Failed connections stay in streams_ but aren't counted.
                    if (!shaken) ++ready_;
                });
            });
            streams_.push_back(std::move(stream));
        }
        io_.run();
    }

    int ready() const { return ready_; }

private:
    // Declared before the streams so that it is destroyed after them; their sockets are tied to
    // it.
    asio::io_context io_;
    std::vector<std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>>> streams_;
    int ready_ = 0;
};

void BM_IdleTls(benchmark::State& state) {
    bench::ServerProcess* server = serverFor(true);
    if (!server) return state.SkipWithError("the server did not start");
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2000)); };
    for (auto _ : state) {
        // The same server may just have served other benchmarks, so its memory gets two seconds to
        // level off before the first reading.
        settle();
        double before = server->residentMegabytes();
        IdleTlsConnections idle(server->port(), kIdleTlsConnections);
        settle();
        // Must be read while idle is in scope, since its destructor closes the connections.
        double held = server->residentMegabytes();
        state.counters["idle_ready"] = idle.ready();
        state.counters["before_rss_MB"] = before;
        state.counters["idle_rss_MB"] = held;
        // Growth from 50 to 450 MB over 10,000 connections gives 400 * 1024 / 10,000 = 40.96 KiB
        // each. The max avoids a division by zero when no handshake succeeded.
        state.counters["KiB_per_idle_connection"] = (held - before) * 1024.0 / std::max(1, idle.ready());
    }
}

// Registers 12 kept-alive runs, two fresh-connection runs and one idle run. With tls innermost,
// plain and TLS runs of the same load follow each other. The order in Args must match the range()
// indexes BM_KeptAlive reads.
void registerAll() {
    for (int upload : {0, 1}) {
        for (int connections : {1, 64, 1024}) {
            for (int tls : {0, 1}) {
                benchmark::RegisterBenchmark(upload ? "KeptAlive/unchanged_upload" : "KeptAlive/list", BM_KeptAlive)
                    ->ArgNames({"tls", "connections", "upload"})
                    ->Args({tls, connections, upload})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (int tls : {0, 1}) {
        benchmark::RegisterBenchmark("FreshConnections/list", BM_FreshConnections)
            ->ArgName("tls")->Arg(tls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("IdleTlsConnections", BM_IdleTls)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    ranking::raiseOpenFileLimit();  // 10,000 idle connections on this side too
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The servers go before the directory, because their databases and the certificate files are
    // in it.
    servers().tls.reset();
    servers().plain.reset();
    std::error_code ignored;
    std::filesystem::remove_all(benchDir(), ignored);
    return 0;
}
