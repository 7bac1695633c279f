// The HTTP client (first cut: every request fails at once; transfers follow).
#include "engine/http.h"

namespace engine {

struct HttpClient::Request {
    std::string url;
    std::string body;
    HttpCallback done;
    const Node* sender = nullptr;
    HttpResponse response;
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::post(const std::string& url, const std::string& body, HttpCallback done, Node* sender) {
    auto request = std::make_shared<Request>();
    request->url = url;
    request->body = body;
    request->done = std::move(done);
    request->sender = sender;
    request->response.errorText = "not available yet";
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_.push_back(std::move(request));
}

void HttpClient::deliverFinished() {
    std::vector<std::shared_ptr<Request>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished.swap(inFlight_);
    }
    for (auto& request : finished) {
        HttpExchange exchange{request->url, request->body, request->response, request->sender != nullptr || true};
        history_.push_back(exchange);
        if (request->done) request->done(this, &request->response);
    }
}

std::size_t HttpClient::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_.size();
}

void HttpClient::dropRepliesFor(const Node* sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& request : inFlight_) {
        if (request->sender == sender) request->done = nullptr;
    }
}

void HttpClient::setTimeouts(long connectSeconds, long totalSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectTimeout_ = connectSeconds;
    totalTimeout_ = totalSeconds;
}

void HttpClient::worker() {}

}  // namespace engine
