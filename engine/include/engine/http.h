// Asynchronous HTTP client: POST a body, get the reply in a call-back.
//
// libcurl transfers on a worker thread; the call-back runs on the main thread, inside
// a frame step (Director::step calls deliverFinished). A connection time-out of 30 s and
// a total time-out of 60 s apply, so a dead server ends in a failed reply.
//
// A request may be tied to a sender node: when the sender is destroyed before the
// reply arrives, the reply is dropped and nothing of the sender is touched.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Node;

struct HttpResponse {
    bool succeeded = false;     // the transfer completed with a 2xx status
    long responseCode = 0;      // HTTP status, 0 when no reply came
    std::string body;           // the reply's bytes (also those of a non-2xx reply)
    std::string errorText;      // empty on success; else the transfer error, or for a
                                // non-2xx reply e.g. "HTTP 501 Not Implemented from 127.0.0.1:8088"
};

class HttpClient;
using HttpCallback = std::function<void(HttpClient*, HttpResponse*)>;

// One finished exchange, kept for the headless dump and tests. The history holds only the
// latest few (at most 16, and older ones go once the kept bytes pass 1 MiB).
struct HttpExchange {
    std::string url;
    std::string body;
    HttpResponse response;
    bool delivered = false;  // false: dropped because its sender was gone
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();  // waits for transfers still running, delivers nothing

    void post(const std::string& url, const std::string& body, HttpCallback done, Node* sender = nullptr);
    // Runs the call-backs of every finished request (main thread).
    void deliverFinished();
    // Requests sent and not yet delivered or dropped.
    std::size_t pending() const;
    // Requests whose transfer has not ended yet, dropped ones included: their exchange
    // joins the history when it ends, in a frame step.
    std::size_t transfersUnderWay() const;
    // Forgets the sender: its replies will be dropped.
    void dropRepliesFor(const Node* sender);

    void setTimeouts(long connectSeconds, long totalSeconds);
    // The latest finished exchanges, oldest first.
    const std::vector<HttpExchange>& history() const { return history_; }

private:
    struct Request;
    void worker();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Request>> queue_;     // waiting for the worker
    std::vector<std::shared_ptr<Request>> inFlight_;  // sent, not yet delivered
    std::vector<HttpExchange> history_;
    std::vector<std::thread> threads_;
    long connectTimeout_ = 30;
    long totalTimeout_ = 60;
    bool stopping_ = false;
};

}  // namespace engine
