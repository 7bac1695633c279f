// The real quarvo_server binary as a child process on a free loopback port, so the
// load program and the server each have their own descriptors, threads and memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(); }

    // Starts the server on the database with extra arguments and waits (bounded) for
    // its "listening on" line.
    bool start(const std::string& database, std::vector<std::string> extra) {
        const char* override = std::getenv("QUARVO_BENCH_SERVER");  // to measure another build
        std::string binary = override ? override : QUARVO_SERVER_BINARY;
        std::vector<std::string> arguments = {binary, "--address", "127.0.0.1", "--port", "0", "--database",
                                              database, "--quiet"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // More server options, blank-separated, to compare settings.
        if (const char* more = std::getenv("QUARVO_BENCH_SERVER_ARGS")) {
            std::istringstream words(more);
            for (std::string word; words >> word;) arguments.push_back(word);
        }
        int output[2];
        if (::pipe(output) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(output[0]);
            return false;
        }
        port_ = readPort(output[0]);
        ::close(output[0]);
        return port_ > 0;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int port() const { return port_; }

    // The server's resident memory now, in MB (0 when unknown).
    double residentMegabytes() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
        }
        return 0.0;
    }

private:
    static int readPort(int fd) {
        std::string line;
        for (int attempt = 0; attempt < 600 && line.find('\n') == std::string::npos; ++attempt) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char buffer[128];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return -1;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return -1;
        return std::atoi(line.c_str() + colon + 1);
    }

    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace bench
