// The reply texts both HTTP clients share.
#include "http_reply.h"

namespace engine::detail {

std::string statusFailureText(long status, const char* phrase, const std::string& host) {
    std::string text = "HTTP " + std::to_string(status);
    // The null test has to come first, since phrase[0] is read right after it.
    if (phrase && phrase[0] != '\0') text += std::string(" ") + phrase;
    return text + " from " + host;
}

namespace {
std::size_t bytesOf(const HttpExchange& exchange) {
    return exchange.url.size() + exchange.body.size() + exchange.response.body.size() +
           exchange.response.errorText.size();
}
}  // namespace

void keepExchange(std::vector<HttpExchange>& history, HttpExchange exchange) {
    history.push_back(std::move(exchange));
    std::size_t bytes = 0;
    std::size_t kept = 0;
    // Newest first: count what stays, then drop everything older at once.
    while (kept < history.size()) {
        // Walks from the back, where the newest exchange sits: with 5 entries and kept at 1, this
        // reads index 3.
        const std::size_t next = bytesOf(history[history.size() - 1 - kept]);
        // The kept > 0 test admits the newest exchange whatever its size. Newest 900 KiB, next 200
        // KiB: 1100 passes the 1024 KiB bound, so only one stays.
        if (kept == kKeptExchanges || (kept > 0 && bytes + next > kKeptExchangeBytes)) break;
        bytes += next;
        ++kept;
    }
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kept));
}

}  // namespace engine::detail
