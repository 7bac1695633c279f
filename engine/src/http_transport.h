// What carries the HTTP client's requests: libcurl on the desktop (http_curl.cpp), the
// browser's fetch in a browser (web/http_fetch.cpp). The client (http.cpp) keeps the
// queue, the history and the delivery, the same for both; a transport only moves the
// bytes and says when a request has ended, through HttpRequest::finish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/http.h"

namespace engine::detail {

// One request from post() to its delivery.
struct HttpRequest {
    std::string url;
    std::string body;  // the transport reads it until the transfer ends
    long connectTimeout = 30;
    long totalTimeout = 60;
    HttpCallback done;
    const Node* sender = nullptr;
    bool dropped = false;   // its sender is gone: the exchange is kept, nothing called
    bool finished = false;  // the transfer ended; `response` holds what came of it
    std::uint64_t finishOrder = 0;
    HttpResponse response;

    // The transfer ended with `result`. Replies are handed out in the order they finished.
    void finish(HttpResponse result);
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;  // cuts off what still runs; finishes nothing
    // Starts the transfer of `request`. It may finish at once (an address it cannot ask).
    virtual void start(const std::shared_ptr<HttpRequest>& request) = 0;
    // Moves the running transfers on, after waiting up to `waitMilliseconds` for one of
    // them to have something to do.
    virtual void moveOn(int waitMilliseconds) = 0;
    // True while a transfer it started has not finished.
    virtual bool running() const = 0;
};

// The transport of this build.
std::unique_ptr<HttpTransport> makeHttpTransport();

}  // namespace engine::detail
