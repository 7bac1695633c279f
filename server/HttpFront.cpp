#include "server/HttpFront.h"

#include <httplib.h>

#include <chrono>
#include <optional>
#include <sys/socket.h>

#include "server/RequestLog.h"

namespace ranking {

namespace {

using Clock = std::chrono::steady_clock;

// When the running request reached our handler. A worker thread serves one request at
// a time, so a thread-local start is that request's; requests the HTTP layer refused
// before our handler (too large, unreadable) log 0 ms.
thread_local std::optional<Clock::time_point> handlingStarted;

double millisecondsSinceStart() {
    if (!handlingStarted) return 0.0;
    std::chrono::duration<double, std::milli> elapsed = Clock::now() - *handlingStarted;
    handlingStarted.reset();
    return elapsed.count();
}

// Slow or idle clients must not hold a worker for long: a worker serves one connection
// at a time, so an idle kept-alive connection is let go after a short while.
constexpr int kSocketTimeoutSeconds = 5;
constexpr int kKeepAliveSeconds = 2;
constexpr std::size_t kRequestsPerConnection = 100;
// The HTTP library listens with a queue of 5 pending connections; a burst of game
// clients overflows that and some of them wait a second for a SYN retry or fail.
constexpr int kListenBacklog = 512;

}  // namespace

HttpFront::HttpFront(const RankingService& service, int threads, LogSink log)
    : service_(service), log_(std::move(log)), server_(std::make_unique<httplib::Server>()) {
    // The HTTP library owns and deletes the task queue it is handed.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server_->set_payload_max_length(kMaxBodyBytes);
    // Replies are tiny and written in two parts (head, body): without this, the second
    // part waits for the client's delayed acknowledgement, tens of milliseconds.
    server_->set_tcp_nodelay(true);
    // Keep the library's own options (address reuse) and note the listening socket, to
    // widen its backlog once bound.
    server_->set_socket_options([this](int socket) {
        httplib::default_socket_options(socket);
        listeningSocket_ = socket;
    });
    server_->set_read_timeout(kSocketTimeoutSeconds, 0);
    server_->set_write_timeout(kSocketTimeoutSeconds, 0);
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    server_->set_keep_alive_max_count(kRequestsPerConnection);
    installHandlers();
}

HttpFront::~HttpFront() = default;

void HttpFront::installHandlers() {
    // Every request, whatever its method and path, goes to the service, which decides
    // what is allowed. (The library reads a body only for routed requests, hence a
    // catch-all route per method rather than a pre-routing hook.)
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        handlingStarted = Clock::now();
        Reply reply = service_.handleRequest(
            {request.method, request.path, request.body, request.get_header_value("Origin")});
        response.status = reply.status;
        if (reply.status == 405) response.set_header("Allow", "POST");
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.contentType);
    };
    const std::string anyPath = ".*";
    server_->Post(anyPath, serve);
    server_->Get(anyPath, serve);
    server_->Put(anyPath, serve);
    server_->Patch(anyPath, serve);
    server_->Delete(anyPath, serve);
    server_->Options(anyPath, serve);
    // Refusals the library makes itself (too large, unreadable) get the same body as
    // ours, so the game reads them the same way; replies that have a body keep it.
    httplib::Server::HandlerWithResponse fillEmptyRefusal = [](const httplib::Request& request,
                                                               httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(refusalBodyFor(request.path), "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };
    server_->set_error_handler(fillEmptyRefusal);
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        double milliseconds = millisecondsSinceStart();
        if (log_) log_(requestLogLine(request.method, request.path, response.status, milliseconds));
    });
}

int HttpFront::bind(const std::string& address, int port) {
    int bound = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    // Listening again on a listening socket only changes its queue length.
    if (bound > 0 && listeningSocket_ >= 0) ::listen(listeningSocket_, kListenBacklog);
    return bound;
}

bool HttpFront::run() { return server_->listen_after_bind(); }

void HttpFront::stop() { server_->stop(); }

bool HttpFront::running() const { return server_->is_running(); }

}  // namespace ranking
