// The HTTP client in a browser: each request goes out through the browser's fetch
// (emscripten_fetch). The browser calls back on the main thread between frames; the
// reply then waits in the client, as on the desktop, until the frame step hands it to
// the call-back, so game code sees replies at the same point of a frame everywhere.
//
// The same rules as the desktop client: a total time-out (the browser has no separate
// connection time-out), a 16 MiB reply cap, replies to a freed sender dropped, and a
// status outside 200-299 or a network failure reported as not succeeded with a
// readable error text.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "../http_reply.h"
#include "engine/http.h"

namespace engine {
namespace {

using detail::kMaxReplyBytes;

// What one request needs while the browser transfers it.
struct FetchState {
    std::uint64_t id = 0;
    std::string url;
    std::string body;  // the fetch reads it until the transfer ends
    HttpCallback done;
    const Node* sender = nullptr;
    bool dropped = false;
    bool finished = false;
    bool tooLarge = false;
    std::uint64_t finishOrder = 0;
    double startedMs = 0.0;
    long totalTimeout = 60;
    emscripten_fetch_t* fetch = nullptr;
    HttpResponse response;
};

// The requests the browser may still call back about, by id: a call-back for an id
// that is gone (its client was destroyed) is ignored.
std::map<std::uint64_t, std::weak_ptr<FetchState>>& liveRequests() {
    static std::map<std::uint64_t, std::weak_ptr<FetchState>> live;
    return live;
}
std::uint64_t nextId = 1;
std::uint64_t finishCounter = 0;
// The fetch being closed by us: closing an unfinished fetch calls its onError at once,
// which must not close it a second time.
emscripten_fetch_t* closing = nullptr;

void closeFetch(emscripten_fetch_t* fetch) {
    closing = fetch;
    emscripten_fetch_close(fetch);
    closing = nullptr;
}

// "127.0.0.1:8088" out of "http://127.0.0.1:8088/Ranking/...".
std::string hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string failureText(const FetchState& state, const emscripten_fetch_t* fetch) {
    if (state.tooLarge) return detail::kReplyTooLargeText;
    std::string host = hostOf(state.url);
    if (fetch->status > 0 && fetch->status != 0xffff)
        return detail::statusFailureText(fetch->status, fetch->statusText, host);
    double elapsed = emscripten_get_now() - state.startedMs;
    if (elapsed + 50.0 >= static_cast<double>(state.totalTimeout) * 1000.0)
        return "no reply from " + host + " within " + std::to_string(state.totalTimeout) + " s";
    return "could not reach " + host + " (network error, or the page may not ask that server)";
}

std::shared_ptr<FetchState> lookUp(emscripten_fetch_t* fetch) {
    auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
    auto found = liveRequests().find(id);
    if (found == liveRequests().end()) return nullptr;
    auto state = found->second.lock();
    liveRequests().erase(found);
    return state;
}

void finish(emscripten_fetch_t* fetch, bool transferOk) {
    std::shared_ptr<FetchState> state = lookUp(fetch);
    if (!state) return;
    state->fetch = nullptr;
    HttpResponse& response = state->response;
    response.responseCode = fetch->status == 0xffff ? 0 : fetch->status;
    if (fetch->data && fetch->numBytes > 0 && fetch->numBytes <= kMaxReplyBytes)
        response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    if (fetch->numBytes > kMaxReplyBytes) state->tooLarge = true;
    response.succeeded = transferOk && !state->tooLarge;
    if (!response.succeeded) response.errorText = failureText(*state, fetch);
    state->finished = true;
    state->finishOrder = ++finishCounter;
    if (fetch != closing) closeFetch(fetch);
}

void onSuccess(emscripten_fetch_t* fetch) { finish(fetch, true); }
void onError(emscripten_fetch_t* fetch) { finish(fetch, false); }

// Stops a reply that grows past the cap before all of it sits in memory.
void onProgress(emscripten_fetch_t* fetch) {
    if (fetch->dataOffset + fetch->numBytes <= kMaxReplyBytes && fetch->totalBytes <= kMaxReplyBytes) return;
    auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
    auto found = liveRequests().find(id);
    if (found == liveRequests().end()) return;
    if (auto state = found->second.lock()) state->tooLarge = true;
    // Closing an unfinished fetch reports it through onError, which ends the request.
    closeFetch(fetch);
}

}  // namespace

struct HttpClient::Request : FetchState {};

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    // Nothing is delivered any more: the browser's later call-backs find no request.
    for (auto& request : inFlight_) {
        liveRequests().erase(request->id);
        if (request->fetch) {
            emscripten_fetch_t* fetch = request->fetch;
            request->fetch = nullptr;
            closeFetch(fetch);
        }
    }
}

void HttpClient::post(const std::string& url, const std::string& body, HttpCallback done, Node* sender) {
    auto request = std::make_shared<Request>();
    request->id = nextId++;
    request->url = url;
    request->body = body;
    request->done = std::move(done);
    request->sender = sender;
    request->totalTimeout = totalTimeout_;
    request->startedMs = emscripten_get_now();
    inFlight_.push_back(request);
    liveRequests()[request->id] = request;

    static const char* const headers[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = onSuccess;
    attr.onerror = onError;
    attr.onprogress = onProgress;
    attr.timeoutMSecs = static_cast<unsigned long>(totalTimeout_) * 1000u;
    attr.requestHeaders = headers;
    attr.requestData = request->body.data();
    attr.requestDataSize = request->body.size();
    attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request->id));
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, request->url.c_str());
    // A fetch that failed at once has already finished through onError.
    if (!request->finished) request->fetch = fetch;
}

void HttpClient::deliverFinished() {
    std::vector<std::shared_ptr<Request>> finished;
    auto split = std::stable_partition(inFlight_.begin(), inFlight_.end(),
                                       [](const auto& request) { return !request->finished; });
    finished.assign(split, inFlight_.end());
    inFlight_.erase(split, inFlight_.end());
    std::sort(finished.begin(), finished.end(),
              [](const auto& a, const auto& b) { return a->finishOrder < b->finishOrder; });
    for (auto& request : finished) {
        // An earlier call-back in this loop may have freed this one's sender.
        bool dropped = request->dropped;
        detail::keepExchange(history_, {request->url, request->body, request->response, !dropped});
        if (!dropped && request->done) request->done(this, &request->response);
    }
}

std::size_t HttpClient::pending() const {
    return static_cast<std::size_t>(
        std::count_if(inFlight_.begin(), inFlight_.end(), [](const auto& request) { return !request->dropped; }));
}

std::size_t HttpClient::transfersUnderWay() const { return inFlight_.size(); }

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
    connectTimeout_ = std::max(1L, connectSeconds);
    totalTimeout_ = std::max(1L, totalSeconds);
}

}  // namespace engine
