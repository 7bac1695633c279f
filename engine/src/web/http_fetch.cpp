// The browser's transport: each request goes out through the browser's fetch
// (emscripten_fetch). The browser moves the transfers on by itself and calls back on the
// main thread between frames; the ended request then waits in the client, as on the
// desktop, until the frame step hands it to the call-back, so game code sees replies at
// the same point of a frame everywhere.
//
// The same rules as the desktop: a total time-out (the browser has no separate
// connection time-out), a 16 MiB reply cap, and a status outside 200-299 or a network
// failure reported as not succeeded with a readable error text.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "../http_reply.h"
#include "../http_transport.h"

namespace engine::detail {
namespace {

// What one request needs while the browser transfers it.
struct FetchState {
    std::shared_ptr<HttpRequest> request;
    emscripten_fetch_t* fetch = nullptr;
    bool tooLarge = false;
    double startedMs = 0.0;
};

// The fetches the browser may still call back about, by id: a call-back for an id that
// is gone (its transport was destroyed) is ignored.
std::map<std::uint64_t, FetchState>& liveFetches() {
    static std::map<std::uint64_t, FetchState> live;
    return live;
}
std::uint64_t nextId = 1;
// The fetch being closed by us: closing an unfinished fetch calls its onError at once,
// which must not close it a second time.
emscripten_fetch_t* closing = nullptr;

void closeFetch(emscripten_fetch_t* fetch) {
    closing = fetch;
    emscripten_fetch_close(fetch);
    closing = nullptr;
}

std::uint64_t idOf(const emscripten_fetch_t* fetch) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
}

// "127.0.0.1:8088" out of "http://127.0.0.1:8088/Ranking/...".
std::string hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string failureText(const FetchState& state, const emscripten_fetch_t* fetch) {
    if (state.tooLarge) return kReplyTooLargeText;
    const HttpRequest& request = *state.request;
    std::string host = hostOf(request.url);
    if (fetch->status > 0 && fetch->status != 0xffff) return statusFailureText(fetch->status, fetch->statusText, host);
    double elapsed = emscripten_get_now() - state.startedMs;
    if (elapsed + 50.0 >= static_cast<double>(request.totalTimeout) * 1000.0)
        return "no reply from " + host + " within " + std::to_string(request.totalTimeout) + " s";
    return "could not reach " + host + " (network error, or the page may not ask that server)";
}

void finish(emscripten_fetch_t* fetch, bool transferOk) {
    auto found = liveFetches().find(idOf(fetch));
    if (found == liveFetches().end()) return;
    FetchState state = std::move(found->second);
    liveFetches().erase(found);
    HttpResponse response;
    response.responseCode = fetch->status == 0xffff ? 0 : fetch->status;
    if (fetch->data && fetch->numBytes > 0 && fetch->numBytes <= kMaxReplyBytes)
        response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    if (fetch->numBytes > kMaxReplyBytes) state.tooLarge = true;
    response.succeeded = transferOk && !state.tooLarge;
    if (!response.succeeded) response.errorText = failureText(state, fetch);
    state.request->finish(std::move(response));
    if (fetch != closing) closeFetch(fetch);
}

void onSuccess(emscripten_fetch_t* fetch) { finish(fetch, true); }
void onError(emscripten_fetch_t* fetch) { finish(fetch, false); }

// Stops a reply that grows past the cap before all of it sits in memory.
void onProgress(emscripten_fetch_t* fetch) {
    if (fetch->dataOffset + fetch->numBytes <= kMaxReplyBytes && fetch->totalBytes <= kMaxReplyBytes) return;
    auto found = liveFetches().find(idOf(fetch));
    if (found == liveFetches().end()) return;
    found->second.tooLarge = true;
    // Closing an unfinished fetch reports it through onError, which ends the request.
    closeFetch(fetch);
}

class FetchTransport : public HttpTransport {
public:
    ~FetchTransport() override {
        // Nothing is finished any more: the browser's later call-backs find no request.
        for (std::uint64_t id : started_) {
            auto found = liveFetches().find(id);
            if (found == liveFetches().end()) continue;
            emscripten_fetch_t* fetch = found->second.fetch;
            liveFetches().erase(found);
            if (fetch) closeFetch(fetch);
        }
    }

    void start(const std::shared_ptr<HttpRequest>& request) override {
        forgetEnded();
        const std::uint64_t id = nextId++;
        liveFetches()[id] = FetchState{request, nullptr, false, emscripten_get_now()};
        started_.push_back(id);

        static const char* const headers[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.onsuccess = onSuccess;
        attr.onerror = onError;
        attr.onprogress = onProgress;
        attr.timeoutMSecs = static_cast<unsigned long>(request->totalTimeout) * 1000u;
        attr.requestHeaders = headers;
        attr.requestData = request->body.data();
        attr.requestDataSize = request->body.size();
        attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        emscripten_fetch_t* fetch = emscripten_fetch(&attr, request->url.c_str());
        // A fetch that failed at once has already finished through onError.
        auto found = liveFetches().find(id);
        if (found != liveFetches().end()) found->second.fetch = fetch;
    }

    // The browser moves its fetches on by itself.
    void moveOn(int) override {}

    bool running() const override {
        return std::any_of(started_.begin(), started_.end(), [](std::uint64_t id) { return liveFetches().count(id); });
    }

private:
    void forgetEnded() {
        started_.erase(std::remove_if(started_.begin(), started_.end(),
                                      [](std::uint64_t id) { return !liveFetches().count(id); }),
                       started_.end());
    }

    std::vector<std::uint64_t> started_;  // ids of this transport's fetches, some perhaps ended
};

}  // namespace

std::unique_ptr<HttpTransport> makeHttpTransport() { return std::make_unique<FetchTransport>(); }

}  // namespace engine::detail
