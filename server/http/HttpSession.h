// One client connection of the HTTP front: reads one request at a time within the
// limits of HttpLimits.h, asks the request handler on its own socket thread, writes a
// reply known at once right there, starts a deferred one there and writes it there
// when it comes, and hands only blocking work to the handler threads.
// Requests a client sent ahead (pipelined) and already in the buffer are answered in
// one go, their replies written together. Idle connections hold no parser, and a plain
// one no read buffer.
//
// The same session serves plain HTTP (over a TCP socket) and HTTPS (over Asio's SSL
// stream on that socket): every limit holds for both, and for a TLS connection the
// handshake runs under the whole-request deadline, so one that never finishes it is
// cut like a request that never ends.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "server/http/Answer.h"
#include "server/http/ClientAddress.h"
#include "server/http/HttpLimits.h"
#include "server/http/HttpMessage.h"

namespace ranking {

class TlsCertificate;

using RequestHandler = std::function<Answer(const Request& request)>;
using LogSink = std::function<void(const std::string& line)>;
// The body of a request the front refuses itself (too large, malformed), by its path.
using RefusalBody = std::function<std::string(const std::string& path)>;

// A connection as the front sees it when it stops: one waiting for a request is closed
// at once, one in the middle of a request finishes it first.
class FrontConnection {
public:
    virtual ~FrontConnection() = default;
    // Safe from any thread.
    virtual void closeWhenIdle() = 0;
};

// The open connections, so a stopping front can reach each one.
class OpenConnections {
public:
    void add(FrontConnection* connection, std::weak_ptr<FrontConnection> handle);
    void remove(FrontConnection* connection);
    void closeAllWhenIdle();

private:
    std::mutex mutex_;
    std::unordered_map<FrontConnection*, std::weak_ptr<FrontConnection>> connections_;
};

// The deferred answers started and not yet handed back: the front waits for none to be
// left before it goes, since each one holds its connection, and the connection the front.
class AwaitedAnswers {
public:
    void begin();
    void end();
    void waitForNone();

private:
    std::mutex mutex_;
    std::condition_variable none_;
    long count_ = 0;
};

// What every connection shares with the front that made it.
struct FrontShared {
    RequestHandler handler;
    RefusalBody refusalBody;
    LogSink log;
    FrontSettings settings;
    boost::asio::thread_pool* handlerThreads = nullptr;
    const TlsCertificate* tls = nullptr;  // connections speak TLS when set
    TrustedProxies trustedProxies;          // whose X-Forwarded-For names the client
    std::atomic<int> openConnections{0};
    std::atomic<long> closedConnections{0};
    // Set when the front stops taking connections: replies close their connection.
    std::atomic<bool> draining{false};
    OpenConnections connections;
    AwaitedAnswers awaited;
};

using PlainStream = boost::asio::ip::tcp::socket;
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

template <class Stream>
class HttpSession : public FrontConnection, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    // The socket's executor must be run by one thread (its socket thread): every step of
    // a connection runs there, so the session needs no lock. `keep` is what the stream
    // needs alive (a TLS stream's context).
    HttpSession(Stream stream, FrontShared& shared, std::shared_ptr<const void> keep = {});
    ~HttpSession() override;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start();
    void closeWhenIdle() override;

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;
    using FileResponse = boost::beast::http::response<boost::beast::http::file_body>;
    using FileSerializer = boost::beast::http::response_serializer<boost::beast::http::file_body>;
    using Clock = std::chrono::steady_clock;

    struct Exchange {  // the request being answered
        std::string client;
        std::string method;
        std::string path;
        unsigned version = 11;
        bool keepAlive = false;
        bool headOnly = false;
    };

    boost::asio::ip::tcp::socket& socket();
    void awaitRequest();
    void waitForFirstByte();
    void readSentAhead();
    void startRequest();
    bool takeWholeRequest();
    void readHeader();
    void onHeader(boost::beast::error_code error, std::size_t headBytes);
    void readBody();
    void onRequest(boost::beast::error_code error);
    void handle();
    void awaitAnswer(Answer answer, Clock::time_point started);
    boost::asio::io_context& loop();
    void onHandled(Reply reply, double milliseconds);
    void refuseRead(boost::beast::error_code error);
    void refuse(int status);
    void respond(Reply reply, bool keepAlive, double milliseconds);
    void sendReplies(bool closeAfter);
    void afterReplies(bool closeAfter);
    void respondWithFile(Reply reply, bool keepAlive, double milliseconds);
    void writeFile(bool closeAfter);
    void writeFilePiece(bool closeAfter);
    void afterFile(boost::beast::error_code error, bool closeAfter);
    void closeAfterReply();
    void drainThenClose();
    void close();
    Parser& newParser();
    Exchange exchangeFromParser() const;

    // The connection's deadline: one point in time, checked by one timer that is set
    // again only when a deadline comes sooner than it would ring; the steps of a request
    // just move the point, which costs no system call.
    void setDeadline(std::chrono::milliseconds limit);
    void clearDeadline() { deadlineAt_ = Clock::time_point::max(); }
    void ringAt(Clock::time_point at);
    std::chrono::milliseconds soonestLimit() const {
        return std::min(shared_.settings.idleTimeout, shared_.settings.requestTimeout);
    }
    void onRing();

    std::shared_ptr<const void> keep_;  // first: the stream below may need it
    Stream stream_;
    boost::asio::ip::address peer_;
    boost::asio::steady_timer deadline_;
    Clock::time_point deadlineAt_ = Clock::time_point::max();
    Clock::time_point ringsAt_ = Clock::time_point::max();  // max: the timer is not set
    unsigned ringing_ = 0;  // counts settings of the timer, so an old one's ring is ignored
    FrontShared& shared_;
    boost::beast::flat_buffer buffer_;
    // Made for a request and dropped after it: a waiting connection keeps none of them.
    std::unique_ptr<Parser> parser_;
    Exchange exchange_;
    std::string replies_;  // written together: the replies to the requests answered so far
    int batched_ = 0;      // requests answered since the last write
    bool sentAhead_ = false;  // the last write held more than one reply
    // A file of the site, sent from disk piece by piece after the replies before it.
    std::unique_ptr<FileResponse> fileResponse_;
    std::unique_ptr<FileSerializer> fileSerializer_;
    std::unique_ptr<char[]> drain_;
    std::size_t drained_ = 0;
    bool timedOut_ = false;
    bool idle_ = false;  // waiting for a request's first byte
};

extern template class HttpSession<PlainStream>;
extern template class HttpSession<TlsStream>;

}  // namespace ranking
