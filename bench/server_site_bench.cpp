// The server's site under slow readers: 1,000 clients ask for a 2 MB wasm at once and
// then read it a kilobyte at a time, as phones on a bad network do. The file is sent
// from disk as it is taken, so the server's memory stays flat whatever the crowd holds.
// Counters: the server's resident memory before the crowd, its peak while the crowd
// reads, the bytes the crowd got and the replies that started.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchServerProcess.h"
#include "server/http/OpenFileLimit.h"

namespace {

constexpr int kReaders = 1000;
constexpr std::size_t kFileBytes = 2u << 20;
constexpr int kRounds = 50;  // one kilobyte per reader per round, 100 ms apart
const std::string kPath = "/quarvo.0123456789abcdef.wasm";

std::filesystem::path benchDir() {
    static std::filesystem::path dir = [] {
        auto made = std::filesystem::temp_directory_path() / ("quarvo-site-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made / "site");
        std::ofstream file(made / "site" / kPath.substr(1), std::ios::binary);
        std::mt19937 random(7);
        std::string bytes(kFileBytes, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        file << bytes;
        return made;
    }();
    return dir;
}

// A client socket with a small receive buffer, connected to the server on loopback.
int slowReader(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    std::string request = "GET " + kPath + " HTTP/1.1\r\nHost: quarvo\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SlowReadersOfTheWasm(benchmark::State& state) {
    ranking::raiseOpenFileLimit();
    bench::ServerProcess server;
    if (!server.start((benchDir() / "ranking.db").string(), {"--web-root", (benchDir() / "site").string()})) {
        state.SkipWithError("the server did not start");
        return;
    }
    double before = server.residentMegabytes();
    double peak = before;
    long long received = 0;
    int started = 0;
    for (auto _ : state) {
        std::vector<int> readers;
        for (int i = 0; i < kReaders; ++i) {
            int fd = slowReader(server.port());
            if (fd >= 0) readers.push_back(fd);
        }
        char buffer[1024];
        std::vector<bool> answered(readers.size(), false);
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t n = 0; n < readers.size(); ++n) {
                ssize_t got = ::recv(readers[n], buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0) continue;
                received += got;
                if (!answered[n] && got >= 12 && std::string(buffer, 12) == "HTTP/1.1 200") ++started;
                answered[n] = true;
            }
            peak = std::max(peak, server.residentMegabytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        peak = std::max(peak, server.residentMegabytes());
        for (int fd : readers) ::close(fd);
    }
    state.counters["readers"] = kReaders;
    state.counters["replies_started"] = started;
    state.counters["received_MB"] = static_cast<double>(received) / (1 << 20);
    state.counters["rss_before_MB"] = before;
    state.counters["rss_peak_MB"] = peak;
}
BENCHMARK(SlowReadersOfTheWasm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
