// The floor the ranking server is measured against: a bare nginx on a free loopback port
// that answers every request with `return 200 "ok"`, with its own configuration in a
// folder of its own, started and stopped by the benchmark (scripts/bench.sh installs it).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// A loopback port nobody listens on right now.
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

inline bool acceptsConnections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// The nginx program: on the path, or where Debian puts it.
inline std::string nginxProgram() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

class NginxFloor {
public:
    // `workers`: nginx's worker processes, as many as the ranking server's socket threads.
    NginxFloor(const std::filesystem::path& folder, int workers) : folder_(folder) {
        std::string program = nginxProgram();
        port_ = freeLoopbackPort();
        if (program.empty() || port_ < 0) return;
        std::filesystem::create_directories(folder_);
        std::string conf = (folder_ / "nginx.conf").string();
        std::ofstream(conf) << "daemon off;\n"
                            << "worker_processes " << workers << ";\n"
                            << "pid " << (folder_ / "nginx.pid").string() << ";\n"
                            << "error_log " << (folder_ / "error.log").string() << " warn;\n"
                            << "worker_rlimit_nofile 65536;\n"
                            << "events { worker_connections 16384; }\n"
                            << "http {\n"
                            << "  access_log off;\n"
                            << "  client_body_temp_path " << (folder_ / "body").string() << ";\n"
                            << "  keepalive_requests 100000000;\n"
                            << "  keepalive_timeout 600s;\n"
                            << "  server {\n"
                            << "    listen 127.0.0.1:" << port_ << ";\n"
                            << "    location / { return 200 \"ok\"; }\n"
                            << "  }\n"
                            << "}\n";
        std::vector<std::string> arguments = {program, "-p", folder_.string(), "-c", conf,
                                              "-e", (folder_ / "error.log").string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Bounded: a nginx that does not come up within five seconds is not there.
        for (int i = 0; i < 500 && !acceptsConnections(port_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!acceptsConnections(port_)) stop();
    }
    ~NginxFloor() { stop(); }
    NginxFloor(const NginxFloor&) = delete;
    NginxFloor& operator=(const NginxFloor&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::filesystem::path folder_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace bench
