// The real quarvo_server binary as a child process on a free loopback port, so the
// load program and the server each have their own descriptors, threads and memory.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/ServerProcess.h"

namespace bench {

class ServerProcess : public ::ServerProcess {
public:
    ServerProcess() : ::ServerProcess(binary()) {}
    ~ServerProcess() { stop(SIGTERM); }

    // Starts the server on the database with extra arguments and waits (bounded) for
    // its "listening on" line; its stderr stays ours.
    bool start(const std::string& database, std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--database", database, "--quiet"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // More server options, blank-separated, to compare settings.
        if (const char* more = std::getenv("QUARVO_BENCH_SERVER_ARGS")) {
            std::istringstream words(more);
            for (std::string word; words >> word;) arguments.push_back(word);
        }
        return ::ServerProcess::start(std::move(arguments), "");
    }

    // The server's resident memory now, in MB (0 when unknown).
    double residentMegabytes() const {
        std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
        }
        return 0.0;
    }

private:
    // This build's server, or another build's to measure that one.
    static std::string binary() {
        const char* other = std::getenv("QUARVO_BENCH_SERVER");
        return other ? other : std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server";
    }
};

}  // namespace bench
