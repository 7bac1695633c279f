// quarvo_server: the Quarvo ranking server. See server/README.md and --help.
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "server/RankingServer.h"

namespace {

// Log lines from many worker threads, one whole line at a time.
void writeLogLine(const std::string& line) {
    static std::mutex logMutex;
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// SIGINT and SIGTERM are taken by a thread of their own (they are blocked everywhere
// else), which stops the server cleanly; no work happens inside a signal handler.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string program = argc > 0 ? argv[0] : "quarvo_server";
    ranking::ParsedOptions parsed = ranking::parseServerOptions(arguments);
    if (parsed.showHelp) {
        std::fputs(ranking::usageText(program).c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), ranking::usageText(program).c_str());
        return 2;
    }

    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // inherited by every thread made below

    ranking::LogSink log;
    if (parsed.options.logRequests) log = writeLogLine;
    std::string error;
    auto server = ranking::RankingServer::start(parsed.options, log, error);
    if (!server) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%d\n", parsed.options.address.c_str(), server->port());
    std::fflush(stdout);

    std::thread stopper([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server->stop();
    });
    bool served = server->run();
    // run() also ends when serving failed: wake the stopper so it can be joined.
    if (!served) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}
