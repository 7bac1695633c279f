// The desktop's transport: one libcurl multi handle carries every request of the
// client, and moves them on only when asked (the frame step, the frame loop's wait),
// on the game's own thread. Nothing here calls back into the game: a transfer that
// ends fills its request's response, which the client hands out in the frame step.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http_reply.h"
#include "http_transport.h"

namespace engine::detail {
namespace {

void initCurlOnce() {
    static const CURLcode initResult = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initResult;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One request on its way: the easy handle and what it writes into.
struct Transfer {
    std::shared_ptr<HttpRequest> request;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string reply;
    bool tooLarge = false;
    bool headEnded = false;  // the blank line after the last head's fields came
};

size_t collectReply(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->reply.size() + bytes > kMaxReplyBytes) {
        transfer->tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    transfer->reply.append(data, bytes);
    return bytes;
}

// Sees each line of the reply's head; a head that never reaches its blank line (the
// server closed in the middle of it) is no reply, whatever status it began with.
size_t watchHead(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) transfer->headEnded = false;  // a new head (after a 1xx)
    if (line == "\r\n" || line == "\n") transfer->headEnded = true;
    return size * count;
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

void configure(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    const HttpRequest& request = *transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    limitToWebProtocols(easy);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // the game's thread must not get signals
    // Each exchange on a connection of its own, closed when it ends, as the ranking
    // server has always seen the game's requests.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // No "Expect: 100-continue" round trip for larger bodies.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, request.totalTimeout);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, watchHead);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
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

HttpResponse failedResponse(const std::string& text) {
    HttpResponse response;
    response.errorText = text;
    return response;
}

// What the game gets of a transfer that ended with `result`.
HttpResponse responseOf(Transfer& transfer, CURLcode result) {
    HttpResponse response;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &response.responseCode);
    const bool successStatus = response.responseCode >= 200 && response.responseCode <= 299;
    response.succeeded = result == CURLE_OK && successStatus;
    if (result != CURLE_OK) {
        if (transfer.tooLarge) {
            response.errorText = kReplyTooLargeText;
        } else {
            response.errorText = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
        }
    } else if (!transfer.headEnded) {
        response.succeeded = false;
        response.errorText = "the reply from " + hostAndPort(transfer.request->url) + " broke off in its head";
    } else if (!successStatus) {
        // The exchange failed, whatever the body holds.
        response.errorText = statusFailureText(response.responseCode, reasonPhrase(response.responseCode),
                                               hostAndPort(transfer.request->url));
    }
    response.body = std::move(transfer.reply);
    return response;
}

class CurlTransport : public HttpTransport {
public:
    CurlTransport() { initCurlOnce(); }

    ~CurlTransport() override {
        // Cut off, not awaited: a dead server must not hold up the end of the game.
        for (auto& transfer : running_) curl_multi_remove_handle(multi_.get(), transfer->easy.get());
        running_.clear();
    }

    void start(const std::shared_ptr<HttpRequest>& request) override {
        // The multi handle comes with the first request: a runtime that never asks the
        // network (a replayed game) pays nothing for it.
        if (!multi_) multi_.reset(curl_multi_init());
        auto transfer = std::make_unique<Transfer>();
        transfer->request = request;
        transfer->easy.reset(curl_easy_init());
        transfer->headers.reset(curl_slist_append(nullptr, "Expect:"));
        if (!multi_ || !transfer->easy || !transfer->headers) {
            request->finish(failedResponse("could not set up the transfer"));
            return;
        }
        configure(*transfer);
        if (curl_multi_add_handle(multi_.get(), transfer->easy.get()) != CURLM_OK) {
            request->finish(failedResponse("could not set up the transfer"));
            return;
        }
        running_.push_back(std::move(transfer));
        // Under way at once: the connection is begun before the next frame.
        moveOn(0);
    }

    void moveOn(int waitMilliseconds) override {
        if (running_.empty()) return;
        if (waitMilliseconds > 0) curl_multi_poll(multi_.get(), nullptr, 0, waitMilliseconds, nullptr);
        int stillRunning = 0;
        const CURLMcode step = curl_multi_perform(multi_.get(), &stillRunning);
        if (step != CURLM_OK) {
            failAll(std::string("the transfer failed: ") + curl_multi_strerror(step));
            return;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            end(message->easy_handle, message->data.result);
        }
    }

    bool running() const override { return !running_.empty(); }

private:
    // The transfer of `easy` ended: its request gets the response, the handle goes.
    void end(CURL* easy, CURLcode result) {
        auto found = std::find_if(running_.begin(), running_.end(),
                                  [easy](const auto& transfer) { return transfer->easy.get() == easy; });
        if (found == running_.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(*found);
        running_.erase(found);
        curl_multi_remove_handle(multi_.get(), easy);
        transfer->request->finish(responseOf(*transfer, result));
    }

    // The multi handle itself broke down (out of memory): every request fails.
    void failAll(const std::string& text) {
        std::vector<std::unique_ptr<Transfer>> failed = std::move(running_);
        running_.clear();
        for (auto& transfer : failed) {
            curl_multi_remove_handle(multi_.get(), transfer->easy.get());
            transfer->request->finish(failedResponse(text));
        }
    }

    // Declared first, so that it is cleaned up after the easy handles it carried.
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::vector<std::unique_ptr<Transfer>> running_;
};

}  // namespace

std::unique_ptr<HttpTransport> makeHttpTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace engine::detail
