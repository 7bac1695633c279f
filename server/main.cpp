// quarvo_server: the Quarvo ranking server. See server/README.md and --help.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "server/AdminCommand.h"
#include "server/LogFile.h"
#include "server/RankingServer.h"
#include "server/verify/GameRules.h"

namespace {

// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own (they are blocked
// everywhere else); no work happens inside a signal handler.
sigset_t handledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// The first stop signal lets the requests in flight finish (a service manager's stop,
// a deploy); a second one stops at once. SIGHUP re-reads what the operator changed.
// Returns once `finished` is set and any of the signals arrives.
void takeSignals(ranking::RankingServer& server, const sigset_t& signals, const std::atomic<bool>& finished) {
    int stops = 0;
    while (!finished) {
        int received = 0;
        if (sigwait(&signals, &received) != 0 || finished) return;
        if (received == SIGHUP) {
            server.reload();
        } else if (stops++ == 0) {
            std::fprintf(stderr, "stopping: finishing the requests in flight\n");
            server.drain();
        } else {
            server.stop();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string program = argc > 0 ? argv[0] : "quarvo_server";
    if (!arguments.empty() && arguments.front() == "admin") {
        return ranking::runAdminCommand(program, {arguments.begin() + 1, arguments.end()});
    }
    ranking::ParsedOptions parsed = ranking::parseServerOptions(arguments);
    if (parsed.showHelp) {
        std::fputs(ranking::usageText(program).c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), ranking::usageText(program).c_str());
        return 2;
    }

    sigset_t signals = handledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // inherited by every thread made below

    std::string error;
    auto logFile = ranking::LogFile::open(parsed.options.logFile, error);
    if (!logFile) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ranking::LogSink log;
    if (parsed.options.logRequests) log = [&logFile](const std::string& line) { logFile->write(line); };
    auto server = ranking::RankingServer::start(parsed.options, log, error, ranking::theGamesRules());
    if (!server) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    server->reloadHooks().add([&logFile] {
        std::string why;
        if (!logFile->reopen(why)) std::fprintf(stderr, "log file kept as it was: %s\n", why.c_str());
    });
    // One write for both lines: whoever reads the first may stop reading then.
    std::string listening = "listening on " + parsed.options.address + ":" + std::to_string(server->port()) + "\n";
    if (server->adminPort() >= 0) {
        listening += "admin listener on " + parsed.options.admin->host + ":" + std::to_string(server->adminPort()) + "\n";
    }
    std::fputs(listening.c_str(), stdout);
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    std::thread signalThread([&server, &signals, &finished] { takeSignals(*server, signals, finished); });
    bool served = server->run();
    // Wake the signal thread so it can be joined.
    finished = true;
    pthread_kill(signalThread.native_handle(), SIGHUP);
    signalThread.join();
    return served ? 0 : 1;
}
