// The HTTP client: each request is transferred by libcurl on a worker thread of its
// own; the finished reply waits in the client until the main thread's frame step
// hands it to the call-back. Worker threads never call back and never touch a node.
#include "engine/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>

#include "http_reply.h"

namespace engine {
namespace {

using detail::kMaxReplyBytes;

// Finished replies are handed out in the order they finished.
std::atomic<std::uint64_t> finishCounter{0};

void initCurlOnce() {
    static const CURLcode initResult = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initResult;
}

}  // namespace

struct HttpClient::Request {
    // Set by post, read by the worker.
    std::string url;
    std::string body;
    long connectTimeout = 30;
    long totalTimeout = 60;
    // Main thread only.
    HttpCallback done;
    const Node* sender = nullptr;
    // Guarded by the client's mutex.
    bool dropped = false;
    bool finished = false;
    std::uint64_t finishOrder = 0;
    std::thread::id worker;
    CURLM* multi = nullptr;  // to wake the transfer up when the client stops
    HttpResponse response;
};

namespace {

// What one worker's transfer needs; the client's mutex guards `stopping`.
struct TransferContext {
    const std::string& url;
    const std::string& body;
    long connectTimeout;
    long totalTimeout;
    std::mutex* mutex;
    const bool* stopping;
    std::string reply;
    bool tooLarge = false;
};

size_t collectReply(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<TransferContext*>(user);
    size_t bytes = size * count;
    if (context->reply.size() + bytes > kMaxReplyBytes) {
        context->tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    context->reply.append(data, bytes);
    return bytes;
}

// Curl asks this while transferring; non-zero aborts, which is how a closing client
// stops a transfer to a dead server instead of waiting out the time-out.
int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* context = static_cast<TransferContext*>(user);
    std::lock_guard<std::mutex> lock(*context->mutex);
    return *context->stopping ? 1 : 0;
}

void limitToWebProtocols(CURL* easy) {
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
}

void configure(CURL* easy, TransferContext& context, char* errorBuffer, curl_slist* headers) {
    curl_easy_setopt(easy, CURLOPT_URL, context.url.c_str());
    limitToWebProtocols(easy);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // worker threads must not get signals
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, context.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(context.body.size()));
    // No "Expect: 100-continue" round trip for larger bodies.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, context.connectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, context.totalTimeout);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &context);
}

// Runs the transfer to its end on a private multi handle, which the client can wake
// when it closes. Returns the transfer's result.
CURLcode runTransfer(CURL* easy, CURLM* multi, TransferContext& context) {
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        CURLMcode step = curl_multi_perform(multi, &running);
        if (step != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        {
            std::lock_guard<std::mutex> lock(*context.mutex);
            if (*context.stopping) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

// The standard reason phrase of an HTTP status; curl hands over only the number.
const char* reasonPhrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 511: return "Network Authentication Required";
        default: return nullptr;
    }
}

// "host:port" of the address asked, with the scheme's port when the address names none.
std::string hostAndPort(const std::string& url) {
    std::string where = url;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            where = std::string(host) + ":" + port;
        }
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return where;
}

HttpResponse failedResponse(const char* text) {
    HttpResponse response;
    response.errorText = text;
    return response;
}

}  // namespace

HttpClient::HttpClient() { initCurlOnce(); }

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& request : inFlight_) {
            if (request->multi) curl_multi_wakeup(request->multi);
        }
    }
    for (auto& thread : threads_) thread.join();
}

void HttpClient::post(const std::string& url, const std::string& body, HttpCallback done, Node* sender) {
    auto request = std::make_shared<Request>();
    request->url = url;
    request->body = body;
    request->done = std::move(done);
    request->sender = sender;
    std::lock_guard<std::mutex> lock(mutex_);
    request->connectTimeout = connectTimeout_;
    request->totalTimeout = totalTimeout_;
    inFlight_.push_back(request);
    queue_.push_back(request);
    try {
        threads_.emplace_back([this] { worker(); });
    } catch (const std::system_error&) {
        // No thread to be had: the request fails in the next frame like any other.
        queue_.pop_back();
        request->response = failedResponse("could not start a thread for the request");
        request->finished = true;
        request->finishOrder = ++finishCounter;
    }
}

void HttpClient::worker() {
    std::shared_ptr<Request> request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request = queue_.front();
        queue_.erase(queue_.begin());
        request->worker = std::this_thread::get_id();
    }
    TransferContext context{request->url, request->body, request->connectTimeout, request->totalTimeout,
                            &mutex_, &stopping_, {}, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    HttpResponse response;
    if (!easy || !multi || !headers) {
        response = failedResponse("could not set up the transfer");
    } else {
        configure(easy, context, errorBuffer, headers);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_) request->multi = multi;
        }
        CURLcode result = request->multi ? runTransfer(easy, multi, context) : CURLE_ABORTED_BY_CALLBACK;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request->multi = nullptr;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
        const bool successStatus = response.responseCode >= 200 && response.responseCode <= 299;
        response.succeeded = result == CURLE_OK && successStatus;
        if (result != CURLE_OK) {
            if (context.tooLarge) {
                response.errorText = detail::kReplyTooLargeText;
            } else {
                response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
            }
        } else if (!successStatus) {
            // The exchange failed, whatever the body holds.
            response.errorText = detail::statusFailureText(response.responseCode, reasonPhrase(response.responseCode),
                                                           hostAndPort(context.url));
        }
        response.body = std::move(context.reply);
    }
    curl_slist_free_all(headers);
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);

    std::lock_guard<std::mutex> lock(mutex_);
    request->response = std::move(response);
    request->finished = true;
    request->finishOrder = ++finishCounter;
}

void HttpClient::deliverFinished() {
    std::vector<std::shared_ptr<Request>> finished;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto split = std::stable_partition(inFlight_.begin(), inFlight_.end(),
                                           [](const auto& request) { return !request->finished; });
        finished.assign(split, inFlight_.end());
        inFlight_.erase(split, inFlight_.end());
        for (const auto& request : finished) {
            auto thread = std::find_if(threads_.begin(), threads_.end(),
                                       [&](const std::thread& t) { return t.get_id() == request->worker; });
            if (thread == threads_.end()) continue;
            workers.push_back(std::move(*thread));
            threads_.erase(thread);
        }
    }
    std::sort(finished.begin(), finished.end(),
              [](const auto& a, const auto& b) { return a->finishOrder < b->finishOrder; });
    // A finished worker has only to return; joining here keeps threads from piling up.
    for (auto& thread : workers) thread.join();

    for (auto& request : finished) {
        bool dropped;
        {
            // An earlier call-back in this loop may have freed this one's sender.
            std::lock_guard<std::mutex> lock(mutex_);
            dropped = request->dropped;
        }
        detail::keepExchange(history_, {request->url, request->body, request->response, !dropped});
        if (!dropped && request->done) request->done(this, &request->response);
    }
}

std::size_t HttpClient::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(inFlight_.begin(), inFlight_.end(), [](const auto& request) { return !request->dropped; }));
}

std::size_t HttpClient::transfersUnderWay() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_.size();
}

void HttpClient::dropRepliesFor(const Node* sender) {
    if (!sender) return;
    // The call-backs may hold things whose destruction comes back here; they are
    // released after the lock is let go.
    std::vector<HttpCallback> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& request : inFlight_) {
            if (request->sender != sender || request->dropped) continue;
            request->dropped = true;
            released.push_back(std::move(request->done));
            request->done = nullptr;
        }
    }
}

void HttpClient::setTimeouts(long connectSeconds, long totalSeconds) {
    // Zero would mean "no limit" to curl; a dead server must still end in a failure.
    std::lock_guard<std::mutex> lock(mutex_);
    connectTimeout_ = std::max(1L, connectSeconds);
    totalTimeout_ = std::max(1L, totalSeconds);
}

}  // namespace engine
