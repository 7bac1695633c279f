// Rounds of game clients against ranking servers on loopback: 16 clients send 100
// requests each per round, and the benchmark's counters give requests per second and
// the latency percentiles of single requests.
#pragma once

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

constexpr int kClients = 16;
constexpr int kRequestsPerClient = 100;  // per round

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

// How a round's requests were answered: only a 200 counts as served (and in the rate);
// a 429 or a 503 is turned away (refused), anything else failed.
struct RoundOutcomes {
    std::atomic<long long> served{0};
    std::atomic<long long> refused{0};
    std::atomic<long long> failed{0};
};

// One round: every client sends its requests to the server on portOf(client), over one
// kept-alive connection or, as the game does, a new connection per request.
template <class PortOf>
void runRound(PortOf portOf, Workload workload, bool keepAlive, long long round, LatencyLog& latencies,
              RoundOutcomes& outcomes) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", portOf(c));
            client.set_keep_alive(keepAlive);
            client.set_tcp_nodelay(true);
            std::vector<double> own;
            own.reserve(kRequestsPerClient);
            for (int r = 0; r < kRequestsPerClient; ++r) {
                long long n = round * kRequestsPerClient + r;
                BenchRequest request = workload(c, n);
                auto started = std::chrono::steady_clock::now();
                auto result = client.Post(request.path, request.body, "application/x-www-form-urlencoded");
                own.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
                if (result && result->status == 200) {
                    ++outcomes.served;
                } else if (result && (result->status == 429 || result->status == 503)) {
                    ++outcomes.refused;
                } else {
                    ++outcomes.failed;
                }
            }
            latencies.add(own);
        });
    }
    for (auto& client : clients) client.join();
}

// Runs the benchmark's rounds (keep-alive when its first argument is 1), numbering them
// on from `round`, and sets its counters.
template <class PortOf>
void measureRounds(benchmark::State& state, PortOf portOf, Workload workload, long long& round) {
    LatencyLog latencies;
    RoundOutcomes outcomes;
    bool keepAlive = state.range(0) != 0;
    for (auto _ : state) runRound(portOf, workload, keepAlive, round++, latencies, outcomes);
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(outcomes.served.load()), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = latencies.percentile(0.50);
    state.counters["p99_ms"] = latencies.percentile(0.99);
    state.counters["failed"] = static_cast<double>(outcomes.failed.load());
    state.counters["refused"] = static_cast<double>(outcomes.refused.load());
}

}  // namespace bench
