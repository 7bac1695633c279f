// A client connection at the byte level, for clients the game never is: slow, idle,
// flooding. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }

    // False once the server no longer takes bytes (it closed the connection).
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }

    // Reads what arrives until the server closes or `limit` passes; `closed` tells which.
    std::string readUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
        return readWhile([](const std::string&) { return true; }, limit, closed);
    }

    // Reads until `text` has arrived, the server closes, or `limit` passes.
    std::string readUntil(const std::string& text, std::chrono::milliseconds limit) {
        return readWhile([&text](const std::string& got) { return got.find(text) == std::string::npos; }, limit,
                         nullptr);
    }

private:
    template <typename More>
    std::string readWhile(More more, std::chrono::milliseconds limit, bool* closed) {
        std::string got;
        if (closed) *closed = false;
        auto end = std::chrono::steady_clock::now() + limit;
        while (fd_ >= 0 && more(got)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    int fd_ = -1;
};
