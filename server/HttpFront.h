// The HTTP side of the server: a thread-pool HTTP server that hands every request to
// the RankingService and writes one log line per request.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/RankingService.h"

namespace httplib {
class Server;
}

namespace ranking {

using LogSink = std::function<void(const std::string& line)>;

class HttpFront {
public:
    // The service must outlive the front. An empty sink logs nothing.
    HttpFront(const RankingService& service, int threads, LogSink log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the listening socket; port 0 picks a free one. The bound port, or -1.
    int bind(const std::string& address, int port);
    // Serves until stop(); false when it could not.
    bool run();
    // Safe from any thread; makes run() return.
    void stop();
    // True while run() accepts connections.
    bool running() const;

private:
    void installHandlers();

    const RankingService& service_;
    LogSink log_;
    std::unique_ptr<httplib::Server> server_;
    int listeningSocket_ = -1;
};

}  // namespace ranking
