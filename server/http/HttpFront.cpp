#include "server/http/HttpFront.h"

#include <boost/asio/post.hpp>

#include <malloc.h>
#include <thread>
#include <vector>

#include "server/EventLoopThread.h"
#include "server/admin/ServerMetrics.h"

namespace ranking {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Bursts of game clients connect at once; the kernel caps this at its own maximum.
constexpr int kListenBacklog = 4096;
// Out of descriptors (or another passing accept failure): wait before trying again
// instead of spinning.
constexpr std::chrono::milliseconds kAcceptPause{50};
// Freed connection memory goes back to the system once this many have closed.
constexpr std::chrono::milliseconds kTrimInterval{1000};
constexpr long kClosedBeforeTrim = 256;
// Socket records made at start (about 150 bytes each); a larger crowd makes the rest
// as it comes.
constexpr int kReservedSocketRecords = 20000;
// How often a stopping front looks whether its last connection has closed.
constexpr std::chrono::milliseconds kDrainCheckInterval{20};

// Sent to a connection beyond the cap, which is closed at once: it costs nothing more.
constexpr const char kBusyReply[] =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 4\r\n"
    "Connection: close\r\n"
    "\r\n"
    "busy";

}  // namespace

namespace {

// One event loop for each socket thread, each run by that thread alone.
std::vector<std::unique_ptr<asio::io_context>> makeLoops(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int i = 0; i < std::max(1, threads); ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
}

}  // namespace

HttpFront::HttpFront(RequestHandler handler, RefusalBody refusalBody, FrontSettings settings, LogSink log)
    : loops_(makeLoops(settings.ioThreads)),
      io_(*loops_.front()),
      acceptor_(io_),
      acceptPause_(io_),
      drainCheck_(io_),
      trimTimer_(io_) {
    for (auto& loop : loops_) keepRunning_.push_back(asio::make_work_guard(*loop));
    shared_.handler = std::move(handler);
    shared_.refusalBody = std::move(refusalBody);
    shared_.log = std::move(log);
    shared_.settings = settings;
    if (settings.handlerThreads > 0) {
        handlerThreads_ = std::make_unique<asio::thread_pool>(static_cast<std::size_t>(settings.handlerThreads));
    }
    shared_.handlerThreads = handlerThreads_.get();
}

HttpFront::~HttpFront() {
    stop();
    // A write still on its way to the disk holds its connection: it lands first.
    shared_.awaited.waitForNone();
    if (handlerThreads_) handlerThreads_->join();
}

int HttpFront::bind(const std::string& address, int port) {
    error_code error;
    auto ip = asio::ip::make_address(address, error);
    if (error) return -1;
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(kListenBacklog, error);
    if (error) {
        acceptor_.close(error);
        return -1;
    }
    // Made before the port is announced: a client that comes at once is not kept
    // waiting while twenty thousand of them are made.
    reserveSocketRecords();
    return acceptor_.local_endpoint(error).port();
}

// The event loop keeps a record per socket and never frees it, only reuses it; made on
// the fly, those records end up between the connections' memory and keep its pages from
// going back to the system after a crowd left. Made up front, they sit together.
void HttpFront::reserveSocketRecords() {
    int records = std::min(shared_.settings.maxConnections, kReservedSocketRecords);
    std::vector<tcp::socket> sockets;
    sockets.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        error_code error;
        tcp::socket socket(*loops_[static_cast<std::size_t>(i) % loops_.size()]);
        socket.open(tcp::v4(), error);
        if (error) break;  // out of descriptors: as many as there can be
        sockets.push_back(std::move(socket));
    }
}

bool HttpFront::run() {
    if (!acceptor_.is_open()) return false;
    running_ = true;
    acceptNext();
    trimMemoryLater();
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        others.emplace_back([loop = loops_[i].get()] {
            EventLoopThread mark(*loop);
            loop->run();
        });
    }
    {
        EventLoopThread mark(io_);
        io_.run();
    }
    for (auto& thread : others) thread.join();
    running_ = false;
    return true;
}

void HttpFront::stop() {
    for (auto& loop : loops_) loop->stop();
}

void HttpFront::drain(std::chrono::milliseconds limit) {
    asio::post(io_, [this, limit] {
        // The door first: a connection closed for the stop must not find it still open.
        error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
        shared_.draining = true;
        shared_.connections.closeAllWhenIdle();
        stopWhenDrained(std::chrono::steady_clock::now() + limit);
    });
}

void HttpFront::stopWhenDrained(std::chrono::steady_clock::time_point end) {
    if (shared_.openConnections.load() == 0 || std::chrono::steady_clock::now() >= end) return stop();
    drainCheck_.expires_after(kDrainCheckInterval);
    drainCheck_.async_wait([this, end](error_code error) {
        if (!error) stopWhenDrained(end);
    });
}

asio::io_context& HttpFront::nextLoop() {
    asio::io_context& loop = *loops_[nextLoop_];
    nextLoop_ = (nextLoop_ + 1) % loops_.size();
    return loop;
}

void HttpFront::acceptNext() {
    // Each connection belongs to one socket thread: its steps never run at once.
    acceptor_.async_accept(nextLoop(), [this](error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (error) {
            acceptPause_.expires_after(kAcceptPause);
            acceptPause_.async_wait([this](error_code waited) {
                if (!waited) acceptNext();
            });
            return;
        }
        if (shared_.openConnections.load() >= shared_.settings.maxConnections) {
            refuseConnection(std::move(socket));
        } else {
            startSession(std::move(socket));
        }
        acceptNext();
    });
}

void HttpFront::startSession(tcp::socket socket) {
    error_code ignored;
    // Replies are small and written in one go: no waiting for the client's ack.
    socket.set_option(tcp::no_delay(true), ignored);
    if (!shared_.tls) return std::make_shared<HttpSession<PlainStream>>(std::move(socket), shared_)->start();
    auto context = shared_.tls->current();
    TlsStream stream(std::move(socket), *context);
    std::make_shared<HttpSession<TlsStream>>(std::move(stream), shared_, std::move(context))->start();
}

void HttpFront::refuseConnection(tcp::socket socket) {
    countRefusal(Refusal::ConnectionCap);
    error_code ignored;
    socket.non_blocking(true, ignored);
    // A TLS client could not read the plain reply: it just sees the connection close.
    if (!shared_.tls) socket.write_some(asio::buffer(kBusyReply, sizeof kBusyReply - 1), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// The memory of connections that left returns to the system (the allocator keeps freed
// blocks otherwise, and a crowd that came and went would leave the server large).
void HttpFront::trimMemoryLater() {
    trimTimer_.expires_after(kTrimInterval);
    trimTimer_.async_wait([this](error_code error) {
        if (error) return;
        long closed = shared_.closedConnections.load();
        if (closed - closedAtLastTrim_ >= kClosedBeforeTrim) {
            closedAtLastTrim_ = closed;
            ::malloc_trim(0);
        }
        trimMemoryLater();
    });
}

}  // namespace ranking
