// What one connection may cost the server, and how long it may take: the front holds
// thousands of connections from the open internet, so every client is bounded.
#pragma once

#include <chrono>
#include <cstddef>

#include "server/http/RequestLog.h"
#include "server/http/ClientAddress.h"

namespace ranking {

// The request line and all headers together; a game request's head is a few hundred bytes.
inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
// A request body; the game's bodies are under 50 bytes.
inline constexpr std::size_t kMaxBodyBytes = 1024;

struct FrontSettings {
    int ioThreads = 1;        // threads that run every socket
    int handlerThreads = 64;  // threads that run requests that may block on the store
    int maxConnections = 20000;
    // A kept-alive (or fresh) connection that sends nothing for this long is closed.
    std::chrono::milliseconds idleTimeout{5000};
    // From a request's first byte to its last, and for writing its reply.
    std::chrono::milliseconds requestTimeout{10000};
    LogFormat logFormat = LogFormat::Text;
    // The largest body taken (a proven score's body is larger than the game's others).
    std::size_t maxBodyBytes = kMaxBodyBytes;
};

}  // namespace ranking
