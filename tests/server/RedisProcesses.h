// Real Redis servers for the tests: one server with an append-only file synced on
// every write, or a Redis Cluster of three masters with one replica each, all on free
// loopback ports with their files in a test's temporary folder.
//
// Every process is killed when its owner goes (destructor), and also by the kernel if
// the test program itself dies (PR_SET_PDEATHSIG), so no server outlives a test.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <hiredis/hiredis.h>

#include "server/store/RedisConnection.h"

namespace redis_test {

using namespace std::chrono_literals;

inline bool programInstalled(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= dirs.size()) {
        auto end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

inline bool redisInstalled() { return programInstalled("redis-server") && programInstalled("redis-cli"); }

inline bool portFree(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// A port that is free now, and whose cluster bus port (port + 10000) is free too.
inline int freePort() {
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 54999);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = pick(random);
        if (portFree(port) && portFree(port + 10000)) return port;
    }
    return -1;
}

// Starts a program in a child that dies with this process; its output goes to `logFile`.
inline pid_t spawn(std::vector<std::string> arguments, const std::string& logFile) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline std::unique_ptr<ranking::RedisConnection> connect(int port) {
    std::string error;
    return ranking::RedisConnection::open("127.0.0.1", port, 500ms, 5000ms, error);
}

// One command on a fresh connection; the reply text (or the integer as text), empty on failure.
inline std::string ask(int port, const std::vector<std::string>& command) {
    auto connection = connect(port);
    if (!connection) return {};
    ranking::RedisResult result = connection->command(command);
    if (!result.reply) return {};
    if (result.reply->type == REDIS_REPLY_INTEGER) return std::to_string(result.integer());
    return result.text();
}

// One redis-server on a loopback port.
class RedisServer {
public:
    RedisServer(std::filesystem::path dir, std::vector<std::string> settings)
        : dir_(std::move(dir)), settings_(std::move(settings)) {
        std::filesystem::create_directories(dir_);
    }
    ~RedisServer() { kill(SIGKILL); }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Starts on a fresh free port (or the port it had, to come back after a kill) and
    // waits until it answers PING; false if it never did.
    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ <= 0 || attempt > 0) port_ = freePort();
            if (launch()) return true;
            kill(SIGKILL);
            if (restartOnSamePort_) return false;
        }
        return false;
    }
    bool restart() {
        restartOnSamePort_ = true;
        bool started = launch();
        restartOnSamePort_ = false;
        return started;
    }

    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    bool launch() {
        std::vector<std::string> arguments = {"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(port_),
                                              "--dir", dir_.string(), "--daemonize", "no", "--save", ""};
        arguments.insert(arguments.end(), settings_.begin(), settings_.end());
        pid_ = spawn(arguments, (dir_ / "redis.log").string());
        for (auto waited = 0ms; waited < 5000ms; waited += 10ms) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: the port was taken, say
                pid_ = -1;
                return false;
            }
            std::string pong = ask(port_, {"PING"});
            if (pong == "PONG") return true;
            if (pong.rfind("LOADING", 0) != 0) std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::filesystem::path dir_;
    std::vector<std::string> settings_;
    int port_ = -1;
    pid_t pid_ = -1;
    bool restartOnSamePort_ = false;
};

// The settings under which an answered write is never lost.
inline std::vector<std::string> durableSettings() { return {"--appendonly", "yes", "--appendfsync", "always"}; }

// A single Redis server for a test.
inline std::unique_ptr<RedisServer> startSingleRedis(const std::filesystem::path& dir) {
    auto server = std::make_unique<RedisServer>(dir / "redis", durableSettings());
    if (!server->start()) return nullptr;
    return server;
}

// Three masters with one replica each.
class RedisCluster {
public:
    static constexpr int kNodes = 6;

    explicit RedisCluster(const std::filesystem::path& dir) : dir_(dir) {}

    // Starts the six nodes and joins them into one cluster; false (with a reason) if it
    // did not become ready in time.
    bool start(std::string& error) {
        std::vector<std::string> create = {"redis-cli", "--cluster", "create"};
        for (int i = 0; i < kNodes; ++i) {
            auto settings = durableSettings();
            settings.insert(settings.end(), {"--cluster-enabled", "yes", "--cluster-config-file", "nodes.conf",
                                             "--cluster-node-timeout", "2000", "--repl-diskless-sync-delay", "0"});
            nodes_.push_back(std::make_unique<RedisServer>(dir_ / ("node" + std::to_string(i)), settings));
            if (!nodes_.back()->start()) return error = "a cluster node did not start", false;
            create.push_back(nodes_.back()->address());
        }
        create.insert(create.end(), {"--cluster-replicas", "1", "--cluster-yes"});
        pid_t creator = spawn(create, (dir_ / "create.log").string());
        int status = 0;
        if (!waitFor(creator, 30s, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return error = "redis-cli --cluster create failed (see " + (dir_ / "create.log").string() + ")", false;
        }
        if (!waitUntilReady(20s)) return error = "the cluster did not become ready", false;
        return true;
    }

    // "127.0.0.1:P1,127.0.0.1:P2,..." of every node, for redis-cluster://.
    std::string seeds() const {
        std::string text;
        for (const auto& node : nodes_) text += (text.empty() ? "" : ",") + node->address();
        return text;
    }

    RedisServer& node(int i) { return *nodes_[static_cast<std::size_t>(i)]; }

    // The node that is master of `slot` now, as some other live node sees it; -1 if none.
    int masterOf(int slot) {
        for (auto& node : nodes_) {
            if (!node->running()) continue;
            std::string nodes = ask(node->port(), {"CLUSTER", "NODES"});
            std::istringstream lines(nodes);
            for (std::string line; std::getline(lines, line);) {
                if (line.find("master") == std::string::npos || line.find("fail") != std::string::npos) continue;
                if (!holdsSlot(line, slot)) continue;
                for (int i = 0; i < kNodes; ++i) {
                    if (line.find(" 127.0.0.1:" + std::to_string(nodes_[i]->port()) + "@") != std::string::npos) return i;
                }
            }
            return -1;
        }
        return -1;
    }

    // True when every running node reports the cluster ok and every master has a
    // replica that is in sync.
    bool ready() {
        int masters = 0;
        for (auto& node : nodes_) {
            if (!node->running()) continue;
            if (ask(node->port(), {"CLUSTER", "INFO"}).find("cluster_state:ok") == std::string::npos) return false;
            std::string replication = ask(node->port(), {"INFO", "replication"});
            if (replication.find("role:master") != std::string::npos) {
                ++masters;
                if (replication.find("state=online") == std::string::npos) return false;
            }
        }
        return masters == 3;
    }

    bool waitUntilReady(std::chrono::milliseconds limit) {
        for (auto waited = 0ms; waited < limit; waited += 50ms) {
            if (ready()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    static bool waitFor(pid_t pid, std::chrono::milliseconds limit, int& status) {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return true;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return false;
    }

    // A CLUSTER NODES line ends with its slot ranges: "0-5460 5462 ...".
    static bool holdsSlot(const std::string& line, int slot) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        for (std::size_t i = 8; i < parts.size(); ++i) {
            if (parts[i].front() == '[') continue;  // a slot being moved
            int low = std::atoi(parts[i].c_str());
            auto dash = parts[i].find('-');
            int high = dash == std::string::npos ? low : std::atoi(parts[i].c_str() + dash + 1);
            if (low <= slot && slot <= high) return true;
        }
        return false;
    }

    std::filesystem::path dir_;
    std::vector<std::unique_ptr<RedisServer>> nodes_;
};

}  // namespace redis_test
