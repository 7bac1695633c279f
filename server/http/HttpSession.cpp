#include "server/http/HttpSession.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include "server/admin/ServerMetrics.h"
#include "server/http/ClientAddress.h"
#include "server/http/CompletedReplies.h"
#include "server/http/MessageFraming.h"
#include "server/http/PercentDecoding.h"
#include "server/http/RequestLog.h"

namespace ranking {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// After a refusal the client may still be sending: what is left is read and dropped for
// a moment, so the refusal is not lost to a reset, but never much of it.
constexpr std::size_t kDrainChunkBytes = 1024;
constexpr std::size_t kMaxDrainBytes = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTime{1000};
// A TLS connection waits for its next request with a read (what arrives may already sit
// decrypted in the TLS layer, where a wait on the socket would not see it).
constexpr std::size_t kFirstReadBytes = 1024;

constexpr const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
// Requests a client sent ahead are answered this many at a time before the replies go
// out and the other connections of the socket thread get their turn.
constexpr int kRepliesPerWrite = 32;

using Response = http::response<http::string_body>;

// The reply as it goes on the wire (without its body for a HEAD), added to `out`.
void appendSerialized(Response& response, bool headOnly, std::string& out) {
    http::response_serializer<http::string_body> serializer(response);
    serializer.split(headOnly);
    error_code error;
    while (!error && !(headOnly ? serializer.is_header_done() : serializer.is_done())) {
        std::size_t taken = 0;
        serializer.next(error, [&out, &taken](error_code&, const auto& buffers) {
            for (auto buffer : boost::beast::buffers_range_ref(buffers)) {
                out.append(static_cast<const char*>(buffer.data()), buffer.size());
                taken += buffer.size();
            }
        });
        if (!error) serializer.consume(taken);
    }
}

// The path of a request target, without the query, with %XX escapes decoded (a broken
// escape stays as it was sent).
std::string pathOf(std::string_view target) {
    return *percentDecoded(target.substr(0, target.find('?')), BrokenEscape::Keep);
}

// Every X-Forwarded-For header of a request, joined as one list.
std::string forwardedFor(const http::request_header<>& request) {
    std::string joined;
    for (auto [field, end] = request.equal_range("X-Forwarded-For"); field != end; ++field) {
        if (!joined.empty()) joined += ",";
        joined += std::string(field->value());
    }
    return joined;
}

bool isHttpError(const error_code& error) {
    return error.category() == make_error_code(http::error::bad_method).category();
}

}  // namespace

void OpenConnections::add(FrontConnection* connection, std::weak_ptr<FrontConnection> handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace(connection, std::move(handle));
}

void OpenConnections::remove(FrontConnection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connection);
}

void OpenConnections::closeAllWhenIdle() {
    std::vector<std::shared_ptr<FrontConnection>> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open.reserve(connections_.size());
        for (auto& [connection, handle] : connections_) {
            if (auto alive = handle.lock()) open.push_back(std::move(alive));
        }
    }
    for (auto& connection : open) connection->closeWhenIdle();
}

void AwaitedAnswers::begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
}

void AwaitedAnswers::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--count_ == 0) none_.notify_all();
}

void AwaitedAnswers::waitForNone() {
    std::unique_lock<std::mutex> lock(mutex_);
    none_.wait(lock, [this] { return count_ == 0; });
}

namespace {

// One deferred reply on its way back to its connection's socket thread. Dropped without
// a reply (whatever was to complete it lost it), it answers as a server error: no
// connection waits for ever, and the front can stop.
class AwaitedReply {
public:
    using Deliver = std::function<void(Reply reply)>;  // runs on the socket thread
    AwaitedReply(AwaitedAnswers& awaited, CompletedReplies& completed, Deliver deliver)
        : awaited_(awaited), completed_(completed), deliver_(std::move(deliver)) {
        awaited_.begin();
    }
    AwaitedReply(const AwaitedReply&) = delete;
    AwaitedReply& operator=(const AwaitedReply&) = delete;
    ~AwaitedReply() { complete({500, "server error"}); }

    void complete(Reply reply) {
        if (!deliver_) return;
        completed_.hand([deliver = std::move(deliver_), reply = std::move(reply)]() mutable { deliver(std::move(reply)); });
        deliver_ = nullptr;
        awaited_.end();
    }

private:
    AwaitedAnswers& awaited_;
    CompletedReplies& completed_;
    Deliver deliver_;
};

}  // namespace

template <class Stream>
HttpSession<Stream>::HttpSession(Stream stream, FrontShared& shared, std::shared_ptr<const void> keep)
    : keep_(std::move(keep)),
      stream_(std::move(stream)),
      deadline_(socket().get_executor()),
      shared_(shared),
      // Room for a whole head and body; what a client sends ahead of its next request
      // waits in the kernel until there is room.
      buffer_(kMaxHeaderBytes + shared.settings.maxBodyBytes) {
    ++shared_.openConnections;
}

template <class Stream>
HttpSession<Stream>::~HttpSession() {
    shared_.connections.remove(this);
    --shared_.openConnections;
    ++shared_.closedConnections;
}

template <class Stream>
asio::ip::tcp::socket& HttpSession<Stream>::socket() {
    return boost::beast::get_lowest_layer(stream_);
}

template <class Stream>
void HttpSession<Stream>::start() {
    shared_.connections.add(this, this->weak_from_this());
    error_code ignored;
    peer_ = socket().remote_endpoint(ignored).address();
    if constexpr (kTls) {
        // The handshake is the first part of the first request: the same deadline.
        setDeadline(shared_.settings.requestTimeout);
        stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](error_code error) {
            if (error) return self->close();
            self->awaitRequest();
        });
    } else {
        // Replies are first written at once; only what would wait goes to the event loop.
        socket().non_blocking(true, ignored);
        awaitRequest();
    }
}

template <class Stream>
void HttpSession<Stream>::closeWhenIdle() {
    asio::post(socket().get_executor(), [self = this->shared_from_this()] {
        // Bytes already waiting are a request on its way: it is answered.
        error_code ignored;
        if (self->idle_ && self->socket().available(ignored) == 0) self->close();
    });
}

// Waiting for a request costs no parser: the read starts once a byte is there, and the
// whole-request deadline runs from then.
template <class Stream>
void HttpSession<Stream>::awaitRequest() {
    if (sentAhead_) readSentAhead();
    if (buffer_.size() > 0) return startRequest();
    if (shared_.draining) return close();
    idle_ = true;
    buffer_.shrink_to_fit();
    setDeadline(shared_.settings.idleTimeout);
    waitForFirstByte();
}

template <class Stream>
void HttpSession<Stream>::waitForFirstByte() {
    if constexpr (kTls) {
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = this->shared_from_this()](error_code error, std::size_t read) {
                                    self->idle_ = false;
                                    if (error) return self->close();
                                    self->buffer_.commit(read);
                                    self->startRequest();
                                });
    } else {
        socket().async_wait(asio::ip::tcp::socket::wait_read, [self = this->shared_from_this()](error_code error) {
            self->idle_ = false;
            if (error) return self->close();
            self->startRequest();
        });
    }
}

// A client that sends its requests ahead most likely has the next ones on their way: a
// plain connection reads as many as the buffer can hold, without waiting, instead of
// letting the buffer go and growing it again a few requests at a time.
template <class Stream>
void HttpSession<Stream>::readSentAhead() {
    sentAhead_ = false;
    if constexpr (!kTls) {
        std::size_t room = buffer_.max_size() - buffer_.size();
        error_code error;
        std::size_t read = socket().read_some(buffer_.prepare(room), error);
        if (!error) buffer_.commit(read);
    }
}

template <class Stream>
void HttpSession<Stream>::startRequest() {
    setDeadline(shared_.settings.requestTimeout);
    if (takeWholeRequest()) return handle();
    readHeader();
}

template <class Stream>
typename HttpSession<Stream>::Parser& HttpSession<Stream>::newParser() {
    parser_ = std::make_unique<Parser>();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(shared_.settings.maxBodyBytes);
    return *parser_;
}

// A request already whole in the buffer is taken from it at once. Anything else (a part
// of one, a malformed one, one that asks to continue) is left to the reads below, which
// wait for the rest and refuse what must be refused.
template <class Stream>
bool HttpSession<Stream>::takeWholeRequest() {
    Parser& parser = newParser();
    parser.eager(true);
    error_code error;
    std::size_t used = parser.put(buffer_.data(), error);
    if (error || !parser.is_done() || framingRefusal(parser.get()) != 0) {
        parser_.reset();
        return false;
    }
    buffer_.consume(used);
    return true;
}

template <class Stream>
void HttpSession<Stream>::readHeader() {
    newParser();
    http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code error, std::size_t bytes) {
        self->onHeader(error, bytes);
    });
}

template <class Stream>
void HttpSession<Stream>::onHeader(error_code error, std::size_t headBytes) {
    if (error) return refuseRead(error);
    // The parser's own cap counts from where its last read left off; a head that came in
    // pieces is held to the cap here, as a whole.
    if (headBytes > kMaxHeaderBytes) return refuse(431);
    if (int status = framingRefusal(parser_->get()); status != 0) return refuse(status);
    if (!boost::beast::iequals(parser_->get()[http::field::expect], "100-continue")) return readBody();
    asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                      [self = this->shared_from_this()](error_code written, std::size_t) {
                          if (written) return self->close();
                          self->readBody();
                      });
}

template <class Stream>
void HttpSession<Stream>::readBody() {
    if (parser_->is_done()) return handle();
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](error_code error, std::size_t) { self->onRequest(error); });
}

template <class Stream>
void HttpSession<Stream>::onRequest(error_code error) {
    if (error) return refuseRead(error);
    handle();
}

template <class Stream>
typename HttpSession<Stream>::Exchange HttpSession<Stream>::exchangeFromParser() const {
    // A head refused part-way (a body over the cap is refused on its Content-Length)
    // still has what was read of it; one never read has an empty method and path.
    Exchange exchange;
    exchange.client = addressText(peer_);
    if (!parser_) return exchange;
    const auto& request = parser_->get();
    if (!shared_.trustedProxies.empty()) {
        exchange.client = clientAddressOf(peer_, forwardedFor(request), shared_.trustedProxies);
    }
    exchange.method = std::string(request.method_string());
    exchange.path = pathOf(std::string_view(request.target().data(), request.target().size()));
    exchange.version = request.version();
    exchange.keepAlive = request.keep_alive();
    exchange.headOnly = request.method() == http::verb::head;
    return exchange;
}

// The handler answers here what it knows at once; what may wait long goes on without
// holding the socket thread: a deferred answer is started here and completes on any
// thread, work that blocks runs on the handler threads. Either way the reply comes back
// to this socket thread, and the next request in the buffer waits for it, so replies
// keep the order of the requests.
template <class Stream>
void HttpSession<Stream>::handle() {
    clearDeadline();
    exchange_ = exchangeFromParser();
    auto& message = parser_->get();
    Request request{exchange_.method, exchange_.path, std::move(message.body()),
                    std::string(message[http::field::origin]), exchange_.client,
                    std::string(message[http::field::host]), std::string(message.target()),
                    addressText(peer_)};
    request.acceptEncoding = std::string(message[http::field::accept_encoding]);
    request.ifNoneMatch = std::string(message[http::field::if_none_match]);
    request.ifModifiedSince = std::string(message[http::field::if_modified_since]);
    parser_.reset();
    auto started = Clock::now();
    Answer answer = shared_.handler(request);
    if (answer.completesLater()) return awaitAnswer(std::move(answer), started);
    if (answer.ready() || !shared_.handlerThreads) {
        Reply reply = std::move(answer).finish();
        return onHandled(std::move(reply), millisecondsSince(started));
    }
    asio::post(*shared_.handlerThreads, [self = this->shared_from_this(), answer = std::move(answer), started]() mutable {
        Reply reply = std::move(answer).finish();
        double milliseconds = millisecondsSince(started);
        asio::post(self->socket().get_executor(), [self, reply = std::move(reply), milliseconds]() mutable {
            self->onHandled(std::move(reply), milliseconds);
        });
    });
}

// The reply reaches this socket thread through its loop's completed replies, together
// with the others that complete at the same moment. The session is held until then: a
// connection closed meanwhile still has its write finish, and the reply is dropped
// (written to a closed socket).
template <class Stream>
void HttpSession<Stream>::awaitAnswer(Answer answer, Clock::time_point started) {
    auto awaited = std::make_shared<AwaitedReply>(
        shared_.awaited, asio::use_service<CompletedReplies>(loop()),
        [self = this->shared_from_this(), started](Reply reply) {
            self->onHandled(std::move(reply), millisecondsSince(started));
        });
    std::move(answer).start([awaited = std::move(awaited)](Reply reply) { awaited->complete(std::move(reply)); });
}

template <class Stream>
asio::io_context& HttpSession<Stream>::loop() {
    // Every connection's socket is made on one of the front's event loops.
    return static_cast<asio::io_context&>(asio::query(socket().get_executor(), asio::execution::context));
}

template <class Stream>
void HttpSession<Stream>::onHandled(Reply reply, double milliseconds) {
    if (reply.status < 100 || reply.status > 999) reply.status = 500;
    respond(std::move(reply), exchange_.keepAlive, milliseconds);
}

// A request the HTTP layer could not read whole: answered when there is something to
// say (and the connection closed after it), dropped when the client went away.
template <class Stream>
void HttpSession<Stream>::refuseRead(error_code error) {
    if (timedOut_) return refuse(408);
    if (error == http::error::body_limit) return refuse(413);
    if (error == http::error::header_limit || error == http::error::buffer_overflow) return refuse(431);
    if (!isHttpError(error) || error == http::error::end_of_stream || error == http::error::partial_message) {
        return close();
    }
    refuse(400);
}

template <class Stream>
void HttpSession<Stream>::refuse(int status) {
    countRefusal(status == 408   ? Refusal::Deadline
                 : status == 413 ? Refusal::BodyCap
                 : status == 431 ? Refusal::HeadCap
                                 : Refusal::Malformed);
    exchange_ = exchangeFromParser();
    parser_.reset();
    respond({status, shared_.refusalBody ? shared_.refusalBody(exchange_.path) : std::string()}, false, 0.0);
}

// The status line and headers of a reply, for either kind of body.
template <class Message>
void fillHead(Message& response, const Reply& reply, unsigned version, bool keepAlive) {
    response.version(version);
    response.result(static_cast<unsigned>(reply.status));
    response.set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.keep_alive(keepAlive);
}

// Adds the reply to the request in exchange_ to those going out and logs it; the next
// request, when the client already sent it whole, is answered before they are written.
// A stopping front closes each connection after the reply it is writing.
template <class Stream>
void HttpSession<Stream>::respond(Reply reply, bool keepAlive, double milliseconds) {
    keepAlive = keepAlive && !shared_.draining;
    if (reply.file) return respondWithFile(std::move(reply), keepAlive, milliseconds);
    Response response;
    fillHead(response, reply, exchange_.version, keepAlive);
    response.body() = std::move(reply.body);
    response.prepare_payload();
    if (shared_.log) {
        RequestRecord record{std::chrono::system_clock::now(), exchange_.client, exchange_.method, exchange_.path,
                             reply.status, exchange_.headOnly ? 0 : response.body().size(), milliseconds};
        shared_.log(requestLogLine(record, shared_.settings.logFormat));
    }
    appendSerialized(response, exchange_.headOnly, replies_);
    ++batched_;
    if (keepAlive && batched_ < kRepliesPerWrite && buffer_.size() > 0) {
        setDeadline(shared_.settings.requestTimeout);
        if (takeWholeRequest()) return handle();
    }
    sendReplies(!keepAlive);
}

// A plain connection writes at once what the kernel takes; only the rest waits in the
// event loop, under the deadline for writing a reply.
template <class Stream>
void HttpSession<Stream>::sendReplies(bool closeAfter) {
    sentAhead_ = batched_ > 1;
    batched_ = 0;
    std::size_t written = 0;
    if constexpr (!kTls) {
        error_code error;
        written = socket().write_some(asio::buffer(replies_), error);
        if (error && error != asio::error::would_block && error != asio::error::try_again) return close();
        if (error) written = 0;
        if (written == replies_.size()) {
            replies_.clear();
            return afterReplies(closeAfter);
        }
    }
    setDeadline(shared_.settings.requestTimeout);
    asio::async_write(stream_, asio::buffer(replies_.data() + written, replies_.size() - written),
                      [self = this->shared_from_this(), closeAfter](error_code error, std::size_t) {
                          self->replies_.clear();
                          if (error) return self->close();
                          self->afterReplies(closeAfter);
                      });
}

// Requests still waiting in the buffer are answered on the socket thread's next turn, so
// a client that sends far ahead shares the thread with the other connections.
template <class Stream>
void HttpSession<Stream>::afterReplies(bool closeAfter) {
    if (closeAfter) return closeAfterReply();
    if (buffer_.size() == 0) return awaitRequest();
    asio::post(socket().get_executor(), [self = this->shared_from_this()] { self->awaitRequest(); });
}

// The file is sent from its own descriptor (a copy of the reply's), one buffer of the
// serializer at a time, after the replies to the requests before it; the deadline runs
// per piece, so a slow reader that keeps reading is served to the end and one that stops
// is dropped. A file cut short on disk while it is sent ends the connection (the client
// sees fewer bytes than announced).
template <class Stream>
void HttpSession<Stream>::respondWithFile(Reply reply, bool keepAlive, double milliseconds) {
    boost::beast::file_posix file;
    int copy = ::dup(reply.file->descriptor());
    error_code opened;
    if (copy >= 0) {
        file.native_handle(copy);
        fileResponse_ = std::make_unique<FileResponse>();
        fileResponse_->body().reset(std::move(file), opened);
    }
    if (copy < 0 || opened) {
        fileResponse_.reset();
        std::string why = opened ? opened.message() : std::string(std::strerror(errno));
        if (shared_.log) shared_.log("cannot send a file of the site: " + why);
        return respond({500, "server error"}, false, milliseconds);
    }
    fillHead(*fileResponse_, reply, exchange_.version, keepAlive);
    fileResponse_->prepare_payload();
    if (shared_.log) {
        std::size_t bytes = exchange_.headOnly ? 0 : static_cast<std::size_t>(fileResponse_->body().size());
        RequestRecord record{std::chrono::system_clock::now(), exchange_.client, exchange_.method, exchange_.path,
                             reply.status, bytes, milliseconds};
        shared_.log(requestLogLine(record, shared_.settings.logFormat));
    }
    fileSerializer_ = std::make_unique<FileSerializer>(*fileResponse_);
    bool closeAfter = !keepAlive;
    if (replies_.empty()) return writeFile(closeAfter);
    batched_ = 0;
    setDeadline(shared_.settings.requestTimeout);
    asio::async_write(stream_, asio::buffer(replies_),
                      [self = this->shared_from_this(), closeAfter](error_code error, std::size_t) {
                          self->replies_.clear();
                          if (error) return self->afterFile(error, closeAfter);
                          self->writeFile(closeAfter);
                      });
}

template <class Stream>
void HttpSession<Stream>::writeFile(bool closeAfter) {
    if (!exchange_.headOnly) return writeFilePiece(closeAfter);
    setDeadline(shared_.settings.requestTimeout);
    http::async_write_header(stream_, *fileSerializer_,
                             [self = this->shared_from_this(), closeAfter](error_code error, std::size_t) {
                                 self->afterFile(error, closeAfter);
                             });
}

template <class Stream>
void HttpSession<Stream>::writeFilePiece(bool closeAfter) {
    setDeadline(shared_.settings.requestTimeout);
    http::async_write_some(stream_, *fileSerializer_,
                           [self = this->shared_from_this(), closeAfter](error_code error, std::size_t) {
                               if (error || self->fileSerializer_->is_done()) return self->afterFile(error, closeAfter);
                               self->writeFilePiece(closeAfter);
                           });
}

template <class Stream>
void HttpSession<Stream>::afterFile(error_code error, bool closeAfter) {
    fileSerializer_.reset();
    fileResponse_.reset();  // closes the file
    if (error) return close();
    afterReplies(closeAfter);
}

// The reply must reach the client before the connection goes: a TLS connection says
// so with its close notice (bounded in time), a plain one reads what is left first.
template <class Stream>
void HttpSession<Stream>::closeAfterReply() {
    if constexpr (kTls) {
        setDeadline(kDrainTime);
        stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->close(); });
    } else {
        drainThenClose();
    }
}

template <class Stream>
void HttpSession<Stream>::drainThenClose() {
    error_code ignored;
    socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    if (!drain_) {
        drain_ = std::make_unique<char[]>(kDrainChunkBytes);
        setDeadline(kDrainTime);
    }
    socket().async_read_some(asio::buffer(drain_.get(), kDrainChunkBytes),
                             [self = this->shared_from_this()](error_code error, std::size_t read) {
                                 self->drained_ += read;
                                 if (error || self->drained_ > kMaxDrainBytes) return self->close();
                                 self->drainThenClose();
                             });
}

template <class Stream>
void HttpSession<Stream>::close() {
    error_code ignored;
    socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
    clearDeadline();
    deadline_.cancel();
}

template <class Stream>
void HttpSession<Stream>::setDeadline(std::chrono::milliseconds limit) {
    timedOut_ = false;
    auto now = Clock::now();
    deadlineAt_ = now + limit;
    if (deadlineAt_ < ringsAt_) ringAt(std::min(deadlineAt_, now + soonestLimit()));
}

template <class Stream>
void HttpSession<Stream>::ringAt(Clock::time_point at) {
    ringsAt_ = at;
    deadline_.expires_at(at);
    deadline_.async_wait([self = this->shared_from_this(), setting = ++ringing_](error_code error) {
        if (setting != self->ringing_) return;  // set again since: that one counts
        self->ringsAt_ = Clock::time_point::max();
        if (!error) self->onRing();
    });
}

// When the deadline has passed, whatever the connection waits for is cancelled (the
// waiting step sees timedOut_). Else the timer rings again at the deadline, or sooner,
// so that a sooner deadline set later seldom needs it set again.
template <class Stream>
void HttpSession<Stream>::onRing() {
    if (deadlineAt_ == Clock::time_point::max()) return;
    auto now = Clock::now();
    if (deadlineAt_ <= now) {
        timedOut_ = true;
        error_code ignored;
        socket().cancel(ignored);
        return;
    }
    ringAt(std::min(deadlineAt_, now + soonestLimit()));
}

template class HttpSession<PlainStream>;
template class HttpSession<TlsStream>;

}  // namespace ranking
