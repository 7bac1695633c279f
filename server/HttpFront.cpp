#include "server/HttpFront.h"

#include <httplib.h>

#include <chrono>
#include <optional>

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

// Slow or idle clients must not hold a worker for long.
constexpr int kSocketTimeoutSeconds = 5;

}  // namespace

HttpFront::HttpFront(const RankingService& service, int threads, LogSink log)
    : service_(service), log_(std::move(log)), server_(std::make_unique<httplib::Server>()) {
    // The HTTP library owns and deletes the task queue it is handed.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_read_timeout(kSocketTimeoutSeconds, 0);
    server_->set_write_timeout(kSocketTimeoutSeconds, 0);
    server_->set_keep_alive_timeout(kSocketTimeoutSeconds);
    installHandlers();
}

HttpFront::~HttpFront() = default;

void HttpFront::installHandlers() {
    // Every request, whatever its method and path, goes to the service, which decides
    // what is allowed. (The library reads a body only for routed requests, hence a
    // catch-all route per method rather than a pre-routing hook.)
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        handlingStarted = Clock::now();
        Reply reply = service_.handleRequest({request.method, request.path, request.body});
        response.status = reply.status;
        if (reply.status == 405) response.set_header("Allow", "POST");
        response.set_content(reply.body, "text/plain; charset=utf-8");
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
    if (port == 0) return server_->bind_to_any_port(address);
    return server_->bind_to_port(address, port) ? port : -1;
}

bool HttpFront::run() { return server_->listen_after_bind(); }

void HttpFront::stop() { server_->stop(); }

bool HttpFront::running() const { return server_->is_running(); }

}  // namespace ranking
