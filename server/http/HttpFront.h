// The HTTP side of the server: a fixed number of socket threads, each with an event loop
// of its own that serves its share of the connections without ever blocking (Boost.Beast
// on Boost.Asio), a pool of handler threads for the requests that may wait, and one log
// line per request. A connection lives on one socket thread from its accept to its
// close, so a reply known at once is written there with no other thread woken.
// Limits: HttpLimits.h.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/http/HttpLimits.h"
#include "server/http/HttpSession.h"
#include "server/http/TlsCertificate.h"

namespace ranking {

class HttpFront {
public:
    // Every request, whatever its method and path, goes to `handler` on its connection's
    // socket thread; a deferred answer (Answer.h) is started there and its reply written
    // there, blocking work runs on the handler threads. The handler must outlive the front; a request the front refuses itself
    // gets `refusalBody` of its path. An empty sink logs nothing.
    HttpFront(RequestHandler handler, RefusalBody refusalBody, FrontSettings settings, LogSink log);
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
    // The event loop of the socket thread that takes the next connection, in turn.
    boost::asio::io_context& nextLoop();

    using Loop = boost::asio::io_context;
    using KeepRunning = boost::asio::executor_work_guard<Loop::executor_type>;

    // Declared first: connections still queued in the event loops at destruction use it.
    FrontShared shared_;
    std::unique_ptr<boost::asio::thread_pool> handlerThreads_;  // none: requests run on the socket threads
    // One event loop a socket thread. The first also accepts, pauses and stops
    // accepting; the others are kept running while they have no connection.
    std::vector<std::unique_ptr<Loop>> loops_;
    std::vector<KeepRunning> keepRunning_;
    std::size_t nextLoop_ = 0;
    Loop& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptPause_;
    boost::asio::steady_timer drainCheck_;
    boost::asio::steady_timer trimTimer_;
    long closedAtLastTrim_ = 0;
    std::atomic<bool> running_{false};
};

}  // namespace ranking
