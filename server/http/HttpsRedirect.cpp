/*
 * Builds the 308 reply that moves a request to HTTPS. The Host header is reduced to a bare name or
 * address, and without one the reply is a 400. The Location is then assembled from that host, the
 * port if it is not 443, and the target.
 */
#include "server/http/HttpsRedirect.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ranking {

namespace {

constexpr int kDefaultHttpsPort = 443;

bool isNameCharacter(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; }
bool isAddress6Character(unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }

// The host of a Host header without its port: "example.com", "10.0.0.1", "[::1]".
std::optional<std::string> hostOf(const std::string& header) {
    std::string host = header;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        std::string inside = host.substr(1, close - 1);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), isAddress6Character)) return std::nullopt;
        // Whatever follows the bracket is dropped: "[::1]:8080" gives "[::1]", brackets kept
        // because the URL needs them.
        return host.substr(0, close + 1);
    }
    // With no colon, find gives npos and substr keeps the whole header.
    host = host.substr(0, host.find(':'));
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), isNameCharacter)) {
        return std::nullopt;
    }
    return host;
}

// The path and query as sent, when they are an origin-form target without bytes a
// header could not carry.
bool isOriginTarget(const std::string& target) {
    return !target.empty() && target.front() == '/' &&
           std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

Reply httpsRedirect(const std::string& host, const std::string& target, int httpsPort) {
    auto name = hostOf(host);
    if (!name) return {400, "no usable Host header"};
    std::string location = "https://" + *name;
    if (httpsPort != kDefaultHttpsPort) location += ":" + std::to_string(httpsPort);
    // A target that fails the check, such as "*" or an absolute URL, is replaced by the root, so
    // the redirect still works.
    location += isOriginTarget(target) ? target : "/";
    Reply reply{308, "moved to " + location + "\n"};
    reply.headers.emplace_back("Location", location);
    return reply;
}

}  // namespace ranking
