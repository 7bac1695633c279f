// One client connection of the HTTP front: reads one request at a time within the
// limits of HttpLimits.h, hands it to the request handler on the handler threads and
// writes the reply. Idle connections hold no read buffer and no parser.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http/HttpLimits.h"
#include "server/http/HttpMessage.h"

namespace ranking {

using RequestHandler = std::function<Reply(const Request& request)>;
// Which requests may keep the handler waiting long; empty: all of them.
using BlockingTest = std::function<bool(const Request& request)>;
using LogSink = std::function<void(const std::string& line)>;
// The body of a request the front refuses itself (too large, malformed), by its path.
using RefusalBody = std::function<std::string(const std::string& path)>;

// What every connection shares with the front that made it.
struct FrontShared {
    RequestHandler handler;
    RefusalBody refusalBody;
    BlockingTest mayBlock;
    LogSink log;
    FrontSettings settings;
    boost::asio::thread_pool* handlerThreads = nullptr;
    std::atomic<int> openConnections{0};
    std::atomic<long> closedConnections{0};
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // The socket's executor must be a strand of its own: every step of a connection
    // runs on it, so the session needs no lock.
    HttpSession(boost::asio::ip::tcp::socket socket, FrontShared& shared);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start() { awaitRequest(); }

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;
    using Serializer = boost::beast::http::response_serializer<boost::beast::http::string_body>;

    struct Exchange {  // the request being answered
        std::string method;
        std::string path;
        unsigned version = 11;
        bool keepAlive = false;
        bool headOnly = false;
    };

    void awaitRequest();
    void readHeader();
    void onHeader(boost::beast::error_code error);
    void readBody();
    void onRequest(boost::beast::error_code error);
    void handle();
    void onHandled(Reply reply, double milliseconds);
    void refuseRead(boost::beast::error_code error);
    void refuse(int status);
    void respond(Reply reply, bool keepAlive, double milliseconds);
    void writeResponse(bool closeAfter);
    void drainThenClose();
    void close();
    void armDeadline(std::chrono::milliseconds limit);
    Exchange exchangeFromParser() const;

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer deadline_;
    FrontShared& shared_;
    boost::beast::flat_buffer buffer_;
    // Made for a request and dropped after it: a waiting connection keeps none of them.
    std::unique_ptr<Parser> parser_;
    Exchange exchange_;
    std::unique_ptr<Response> response_;
    std::unique_ptr<Serializer> serializer_;
    std::unique_ptr<char[]> drain_;
    std::size_t drained_ = 0;
    bool timedOut_ = false;
};

}  // namespace ranking
