// One connection that sends a fixed number of requests without waiting for any reply
// (HTTP pipelining) while it reads the replies as they come: the time for all of them
// is what the server needs per request when the network never waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

struct PipelinedResult {
    long long answered = 0;  // replies with status 200
    long long failed = 0;    // other replies
    double seconds = 0;
    double requestsPerSecond() const { return seconds > 0 ? static_cast<double>(answered) / seconds : 0; }
};

// Sends `request` `count` times on one connection to 127.0.0.1:port and reads every
// reply; gives up after `limit`.
inline PipelinedResult runPipelined(int port, const std::string& request, long long count,
                                    std::chrono::seconds limit) {
    PipelinedResult result;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return result;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval wait{static_cast<long>(limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);

    constexpr int kRequestsPerWrite = 64;
    std::string chunk;
    for (int i = 0; i < kRequestsPerWrite; ++i) chunk += request;
    auto started = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (long long sent = 0; sent < count && !stop;) {
            long long now = std::min<long long>(kRequestsPerWrite, count - sent);
            std::string_view piece(chunk.data(), static_cast<std::size_t>(now) * request.size());
            while (!piece.empty()) {
                ssize_t written = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (written <= 0) return;
                piece.remove_prefix(static_cast<std::size_t>(written));
            }
            sent += now;
        }
    });

    // Replies are read by their head's Content-Length; the bodies are skipped.
    std::vector<char> buffer(1 << 20);
    std::size_t held = 0;
    auto deadline = started + limit;
    while (result.answered + result.failed < count && std::chrono::steady_clock::now() < deadline) {
        ssize_t got = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (true) {
            std::string_view rest(buffer.data() + at, held - at);
            std::size_t headEnd = rest.find("\r\n\r\n");
            if (headEnd == std::string_view::npos) break;
            std::string_view head = rest.substr(0, headEnd);
            std::size_t lengthAt = head.find("Content-Length: ");
            std::size_t length = lengthAt == std::string_view::npos
                                     ? 0
                                     : static_cast<std::size_t>(std::atol(head.data() + lengthAt + 16));
            if (rest.size() < headEnd + 4 + length) break;
            (head.substr(0, 12) == "HTTP/1.1 200" ? result.answered : result.failed)++;
            at += headEnd + 4 + length;
        }
        std::memmove(buffer.data(), buffer.data() + at, held - at);
        held -= at;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    writer.join();
    ::close(fd);
    return result;
}

}  // namespace bench
