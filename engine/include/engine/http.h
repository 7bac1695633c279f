// Asynchronous HTTP client: POST a body, get the reply in a call-back.
//
// Everything happens on the thread that owns the runtime: no thread of the client's
// own, nothing to lock. The transfers move on in the frame step (Director::step calls
// deliverFinished) and whenever the frame loop lets them (moveTransfersOn, also while
// the game is paused); on the desktop one libcurl multi handle carries them all, in a
// browser the browser's fetch does. A call-back runs only inside a frame step, for the
// replies in the order they finished. A connection time-out of 30 s and a total
// time-out of 60 s apply, so a dead server ends in a failed reply.
//
// A request may be tied to a sender node: when the sender is destroyed before the
// reply arrives, the reply is dropped and nothing of the sender is touched.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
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

namespace detail {
struct HttpRequest;
class HttpTransport;
}  // namespace detail

class HttpClient {
public:
    HttpClient();
    ~HttpClient();  // cuts off the transfers still running, delivers nothing

    void post(const std::string& url, const std::string& body, HttpCallback done, Node* sender = nullptr);
    // Moves the transfers on, then runs the call-backs of every finished request.
    void deliverFinished();
    // Moves the transfers on without delivering anything. With a wait, it first waits up
    // to `waitMilliseconds` for a running transfer to have something to do (a reply
    // coming in), so a frame loop can sleep on the network; it returns at once when no
    // transfer runs. (A browser moves its transfers itself: there this does nothing.)
    void moveTransfersOn(int waitMilliseconds = 0);
    // Requests sent and not yet delivered or dropped.
    std::size_t pending() const;
    // Requests whose exchange has not joined the history yet, dropped ones included:
    // their exchange joins it when it ends, in a frame step.
    std::size_t transfersUnderWay() const;
    // True while a transfer has not ended (no reply, failure or time-out yet).
    bool transferring() const;
    // Forgets the sender: its replies will be dropped.
    void dropRepliesFor(const Node* sender);

    void setTimeouts(long connectSeconds, long totalSeconds);
    // The latest finished exchanges, oldest first.
    const std::vector<HttpExchange>& history() const { return history_; }

private:
    std::vector<std::shared_ptr<detail::HttpRequest>> inFlight_;  // sent, not yet delivered
    std::vector<HttpExchange> history_;
    std::unique_ptr<detail::HttpTransport> transport_;
    long connectTimeout_ = 30;
    long totalTimeout_ = 60;
};

}  // namespace engine
