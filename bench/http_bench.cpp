// The engine's HTTP client against a loopback server: how long one exchange takes when
// the loop waits on the network between frames (as the desktop window's loop does), how
// many 60 Hz frames a request takes to its reply with that wait and with plain sleeps
// between the steps (a loop that only steps), and what a frame step costs the client
// when no request is out.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/director.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

// A loopback server answering every POST to /echo with its body.
class EchoServer {
public:
    EchoServer() {
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EchoServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/echo"; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

void startEngine() {
    engine::setLogMuted(true);
    engine::RuntimeConfig config;
    config.preferencesInMemory = true;
    engine::startRuntime(std::move(config));
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile99(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// One exchange after another, each waited for on the client's sockets.
void BM_HttpExchange_WaitingOnTheNetwork(benchmark::State& state) {
    EchoServer server;
    startEngine();
    engine::HttpClient& http = engine::httpClient();
    std::vector<double> samples;
    for (auto _ : state) {
        bool done = false;
        const auto start = Clock::now();
        http.post(server.url(), "UserName=kim1&UserScore=2048",
                  [&done](engine::HttpClient*, engine::HttpResponse*) { done = true; });
        while (!done) {
            http.moveTransfersOn(4);
            http.deliverFinished();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["p50_ms"] = median(samples);
    state.counters["p99_ms"] = percentile99(samples);
    state.SetLabel("post to call-back, loopback, a connection per exchange");
    engine::stopRuntime();
}
BENCHMARK(BM_HttpExchange_WaitingOnTheNetwork)->UseManualTime()->Iterations(300);

// Frames of a 60 Hz loop from the post to the call-back. Arg 1: between the steps the
// loop waits on the network (the desktop window); arg 0: it only sleeps.
void BM_HttpFramesToAReply(benchmark::State& state) {
    const bool waitsOnTheNetwork = state.range(0) == 1;
    EchoServer server;
    startEngine();
    engine::HttpClient& http = engine::httpClient();
    std::vector<double> frames;
    for (auto _ : state) {
        bool done = false;
        http.post(server.url(), "UserName=kim1&UserScore=2048",
                  [&done](engine::HttpClient*, engine::HttpResponse*) { done = true; });
        int stepped = 0;
        auto due = Clock::now();
        while (!done) {
            due += kFrame;
            if (waitsOnTheNetwork) {
                for (auto now = Clock::now(); now < due && http.transferring(); now = Clock::now()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                    http.moveTransfersOn(static_cast<int>(std::max<long long>(1, left)));
                }
            }
            std::this_thread::sleep_until(due);
            engine::director().step(1.0f / 60.0f);
            ++stepped;
        }
        frames.push_back(stepped);
    }
    state.counters["frames_p50"] = median(frames);
    state.counters["frames_max"] = *std::max_element(frames.begin(), frames.end());
    state.SetLabel(waitsOnTheNetwork ? "60 Hz steps, the wait on the network between them"
                                     : "60 Hz steps, plain sleeps between them");
    engine::stopRuntime();
}
BENCHMARK(BM_HttpFramesToAReply)->Arg(1)->Arg(0)->Iterations(30)->Unit(benchmark::kMillisecond);

// The client's share of a frame step while no request is out.
void BM_HttpIdleFrameStep(benchmark::State& state) {
    startEngine();
    engine::HttpClient& http = engine::httpClient();
    for (auto _ : state) http.deliverFinished();
    state.SetLabel("deliverFinished with nothing under way");
    engine::stopRuntime();
}
BENCHMARK(BM_HttpIdleFrameStep);

// A runtime made and freed, as the ranking server's replay does per game: the client
// opens no curl handle until its first request.
void BM_RuntimeStartAndStop(benchmark::State& state) {
    engine::setLogMuted(true);
    for (auto _ : state) {
        startEngine();
        engine::stopRuntime();
    }
    state.SetLabel("startRuntime + stopRuntime, preferences in memory");
}
BENCHMARK(BM_RuntimeStartAndStop);

}  // namespace

BENCHMARK_MAIN();
