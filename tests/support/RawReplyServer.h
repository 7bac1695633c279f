// A loopback server that answers every request with the same raw bytes, as a broken or
// hostile ranking server might: a reply cut short, a garbled head, a closed connection,
// or no answer at all. It reads the whole request (head and Content-Length body) first.
// Started on a free port when made; stopped, with every connection closed, when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class RawReplyServer {
public:
    // `reply` goes out after each request; with `answer` false nothing does, and the
    // connection stays open until the server stops.
    explicit RawReplyServer(std::string reply, bool answer = true) : reply_(std::move(reply)), answer_(answer) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        stop_ = ::eventfd(0, 0);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawReplyServer() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        for (int fd : held_) ::close(fd);
        if (stop_ >= 0) ::close(stop_);
        if (listener_ >= 0) ::close(listener_);
    }

    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    int port() const { return port_; }
    // Requests read to their end so far.
    int requests() const { return requests_.load(); }

private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            if (!readRequest(client)) {
                ::close(client);
                continue;
            }
            ++requests_;
            if (!answer_) {
                held_.push_back(client);
                continue;
            }
            for (std::size_t sent = 0; sent < reply_.size();) {
                const ssize_t n = ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    // The head up to its blank line, then as many body bytes as it announced.
    bool readRequest(int client) const {
        std::string data;
        char buffer[4096];
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = 0;
        for (;;) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted) return true;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t field = data.find("Content-Length:");
                if (field != std::string::npos && field < headEnd)
                    wanted = std::strtoul(data.c_str() + field + 15, nullptr, 10);
            }
        }
    }

    std::string reply_;
    bool answer_;
    int listener_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::vector<int> held_;  // the server thread's alone until it has ended
    std::thread thread_;
};
