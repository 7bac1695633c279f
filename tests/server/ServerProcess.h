// Runs the real quarvo_server binary as a child process on a free loopback port, for
// tests that talk to it over HTTP and that kill it as a crash would.
#pragma once

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <poll.h>

extern char** environ;

class ServerProcess {
public:
    explicit ServerProcess(std::string binary = std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server")
        : binary_(std::move(binary)) {}
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(SIGKILL); }

    // Starts the server with these arguments (plus --port 0, --address 127.0.0.1, an admin
    // listener on a free loopback port and no flood limits, unless the arguments choose otherwise)
    // and waits for its "listening on" line; false when it did not come up. Its stderr
    // goes to `logFile`, or stays ours when that is empty.
    bool start(std::vector<std::string> arguments, const std::string& logFile) {
        stop(SIGKILL);
        int output[2];
        if (::pipe(output) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        if (!logFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0644);
        }

        // A test sends from one address what thousands of players would: the flood
        // limits are off unless the test's own arguments (after these) set them.
        arguments.insert(arguments.begin(), {binary_, "--address", "127.0.0.1", "--port", "0", "--admin-address", "127.0.0.1:0", "--registration-limit", "0",
                                             "--upload-limit", "0", "--new-game-limit", "0", "--list-limit", "0"});
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (rc != 0) {
            ::close(output[0]);
            return false;
        }
        pid_ = pid;
        readPorts(output[0]);
        ::close(output[0]);
        return port_ > 0;
    }

    // Ends the child with this signal and reaps it.
    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        port_ = -1;
        adminPort_ = -1;
    }

    // Sends a signal and leaves the child running (or stopping) on its own.
    void signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // Waits up to `limit` for the child to exit and reaps it: its exit code, -1 when a
    // signal ended it, nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                port_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // True while the child has not exited (an exited child is reaped here).
    bool alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }

    int port() const { return port_; }
    // The admin listener's port, -1 when it has none.
    int adminPort() const { return adminPort_; }
    pid_t pid() const { return pid_; }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(10, 0);
        return client;
    }

private:
    // Reads the child's first lines, "listening on 127.0.0.1:PORT" and, with an admin
    // listener, "admin listener on 127.0.0.1:PORT" (written together), within a bounded
    // wait (30 s: a server loading a board of millions takes seconds).
    void readPorts(int fd) {
        std::string text;
        for (int attempt = 0; attempt < 600 && text.find('\n') == std::string::npos; ++attempt) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char buffer[256];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return;  // the server exited before listening
            text.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            auto colon = line.rfind(':');
            if (colon == std::string::npos) continue;
            int port = std::atoi(line.c_str() + colon + 1);
            if (line.rfind("listening on ", 0) == 0) port_ = port;
            if (line.rfind("admin listener on ", 0) == 0) adminPort_ = port;
        }
    }

    std::string binary_;
    pid_t pid_ = -1;
    int port_ = -1;
    int adminPort_ = -1;
};
