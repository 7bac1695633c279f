// The HTTP side of the server: a fixed number of socket threads serve every connection
// without blocking (Boost.Beast on Boost.Asio), a small pool of handler threads runs the
// requests, and one log line is written per request. Limits: HttpLimits.h.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "server/http/HttpLimits.h"
#include "server/http/HttpSession.h"
#include "server/http/TlsCertificate.h"

namespace ranking {

class HttpFront {
public:
    // Every request, whatever its method and path, goes to `handler`, which must outlive
    // the front (a request the front refuses itself gets `refusalBody` of its path);
    // on the handler threads when `mayBlock` says it may wait long (or is
    // empty), else on the socket thread. An empty sink logs nothing.
    HttpFront(RequestHandler handler, RefusalBody refusalBody, BlockingTest mayBlock, FrontSettings settings, LogSink log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the listening socket; port 0 picks a free one. The bound port, or -1.
    int bind(const std::string& address, int port);
    // Serves until stop(); false when it could not.
    bool run();
    // Serves HTTPS with this certificate (which must outlive the front) instead of plain HTTP.
    void useTls(const TlsCertificate& certificate) { shared_.tls = &certificate; }
    // Believes X-Forwarded-For on connections from these addresses (for the log lines
    // and the request's client address); none by default.
    void trustProxies(TrustedProxies proxies) { shared_.trustedProxies = std::move(proxies); }
    // Safe from any thread; makes run() return at once.
    void stop();
    // Safe from any thread: takes no more connections, closes those waiting for a
    // request, lets the others finish theirs, and makes run() return once they all
    // closed or `limit` passed.
    void drain(std::chrono::milliseconds limit);
    // True while run() accepts connections.
    bool running() const { return running_; }
    int openConnections() const { return shared_.openConnections.load(); }

private:
    void reserveSocketRecords();
    void acceptNext();
    void startSession(boost::asio::ip::tcp::socket socket);
    void stopWhenDrained(std::chrono::steady_clock::time_point end);
    void refuseConnection(boost::asio::ip::tcp::socket socket);
    void trimMemoryLater();

    // Declared first: connections still queued in the I/O context at destruction use it.
    FrontShared shared_;
    std::unique_ptr<boost::asio::thread_pool> handlerThreads_;  // none: requests run on the socket threads
    boost::asio::io_context io_;
    // Accepting, pausing and stopping to accept take turns on one strand.
    boost::asio::strand<boost::asio::io_context::executor_type> acceptStrand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptPause_;
    boost::asio::steady_timer drainCheck_;
    boost::asio::steady_timer trimTimer_;
    long closedAtLastTrim_ = 0;
    std::atomic<bool> running_{false};
};

}  // namespace ranking
