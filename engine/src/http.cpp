// The HTTP client's bookkeeping, the same on the desktop and in a browser: the requests
// under way, the replies handed to their call-backs in the frame step in the order they
// finished, replies to a freed sender dropped, and the bounded history of exchanges.
// The bytes themselves travel through the build's transport (http_transport.h).
#include "engine/http.h"

#include <algorithm>
#include <atomic>

#include "http_reply.h"
#include "http_transport.h"

namespace engine {
namespace detail {

namespace {
// One count for every client: the server's replays run a runtime per thread.
std::atomic<std::uint64_t> finishCounter{0};
}  // namespace

void HttpRequest::finish(HttpResponse result) {
    response = std::move(result);
    finished = true;
    finishOrder = ++finishCounter;
}

}  // namespace detail

HttpClient::HttpClient() : transport_(detail::makeHttpTransport()) {}

HttpClient::~HttpClient() {
    // The transport goes first: nothing it still runs may finish into a freed request.
    transport_.reset();
}

void HttpClient::post(const std::string& url, const std::string& body, HttpCallback done, Node* sender) {
    auto request = std::make_shared<detail::HttpRequest>();
    request->url = url;
    request->body = body;
    request->connectTimeout = connectTimeout_;
    request->totalTimeout = totalTimeout_;
    request->done = std::move(done);
    request->sender = sender;
    inFlight_.push_back(request);
    transport_->start(request);
}

void HttpClient::moveTransfersOn(int waitMilliseconds) { transport_->moveOn(std::max(0, waitMilliseconds)); }

void HttpClient::deliverFinished() {
    transport_->moveOn(0);
    std::vector<std::shared_ptr<detail::HttpRequest>> finished;
    auto split = std::stable_partition(inFlight_.begin(), inFlight_.end(),
                                       [](const auto& request) { return !request->finished; });
    finished.assign(split, inFlight_.end());
    inFlight_.erase(split, inFlight_.end());
    std::sort(finished.begin(), finished.end(),
              [](const auto& a, const auto& b) { return a->finishOrder < b->finishOrder; });
    for (auto& request : finished) {
        // An earlier call-back in this loop may have freed this one's sender.
        const bool dropped = request->dropped;
        detail::keepExchange(history_, {request->url, request->body, request->response, !dropped});
        if (!dropped && request->done) request->done(this, &request->response);
    }
}

std::size_t HttpClient::pending() const {
    return static_cast<std::size_t>(
        std::count_if(inFlight_.begin(), inFlight_.end(), [](const auto& request) { return !request->dropped; }));
}

std::size_t HttpClient::transfersUnderWay() const { return inFlight_.size(); }

bool HttpClient::transferring() const { return transport_->running(); }

void HttpClient::dropRepliesFor(const Node* sender) {
    if (!sender) return;
    // The call-backs may hold things whose destruction comes back here; they are
    // released once the loop is done.
    std::vector<HttpCallback> released;
    for (auto& request : inFlight_) {
        if (request->sender != sender || request->dropped) continue;
        request->dropped = true;
        released.push_back(std::move(request->done));
        request->done = nullptr;
    }
}

void HttpClient::setTimeouts(long connectSeconds, long totalSeconds) {
    // Zero would mean "no limit"; a dead server must still end in a failure.
    connectTimeout_ = std::max(1L, connectSeconds);
    totalTimeout_ = std::max(1L, totalSeconds);
}

}  // namespace engine
