// Clients held open beside the load: many idle connections that never send a byte, and
// slow ones that send their request head one byte a second (a fresh one when the server
// cuts a slow one off at its deadline).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Opens both groups of sockets to the loopback port, then starts one thread that alone uses the
// slow list until the destructor joins it. Destruction raises the stop flag and joins before
// closing any descriptor, so the thread cannot send on a closed one.
class HostileClients {
public:
    HostileClients(int port, int idle, int slow) : port_(port) {
        for (int i = 0; i < idle; ++i) {
            int fd = open();
            if (fd >= 0) idle_.push_back(fd);
        }
        // A failed connect stays in the list as -1 and is retried by the thread, while a failed
        // idle one is dropped.
        for (int i = 0; i < slow; ++i) slow_.push_back({open(), 0});
        trickle_ = std::thread([this] { trickle(); });
    }
    ~HostileClients() {
        stop_ = true;
        trickle_.join();
        for (int fd : idle_) ::close(fd);
        for (auto& client : slow_) {
            if (client.fd >= 0) ::close(client.fd);
        }
    }
    HostileClients(const HostileClients&) = delete;
    HostileClients& operator=(const HostileClients&) = delete;

    // Counts connects that succeeded at construction; one the server closes later still counts.
    std::size_t idleOpen() const { return idle_.size(); }

private:
    struct Slow {
        int fd;
        std::size_t sent;
    };

    int open() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void trickle() {
        // No blank line ends this head, so the request stays incomplete; the 4000 filler bytes
        // alone last over an hour.
        const std::string head =
            "POST /Ranking/Quarvo_loadRanking.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4000, 'a');
        while (!stop_) {
            for (auto& client : slow_) {
                // MSG_DONTWAIT keeps one full socket from stalling the others, and MSG_NOSIGNAL
                // makes a closed connection an error instead of a SIGPIPE.
                if (client.fd < 0 || client.sent >= head.size() ||
                    ::send(client.fd, head.data() + client.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                    if (client.fd >= 0) ::close(client.fd);
                    client = {open(), 0};
                    continue;
                }
                ++client.sent;
            }
            // Ten short sleeps make up the second, so a stop is noticed after about 100 ms.
            for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int port_;
    std::vector<int> idle_;
    std::vector<Slow> slow_;
    std::atomic<bool> stop_{false};
    std::thread trickle_;
};

}  // namespace bench
