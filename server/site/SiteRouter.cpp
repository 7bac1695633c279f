/*
 * Decides for each request whether a ranking script or a file of the site answers it, and adds
 * CORS headers to the script replies. Script paths are tested first, so a site file with the same
 * path cannot take their place. Site files, and requests that fall through to the scripts at the
 * end, are given no CORS headers here.
 */
#include "server/site/SiteRouter.h"

#include <algorithm>
#include <cctype>

namespace ranking {

namespace {

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
}

}  // namespace

bool isCorsOrigin(const std::string& origin) {
    std::size_t rest = 0;
    if (origin.rfind("https://", 0) == 0)
        rest = 8;
    else if (origin.rfind("http://", 0) == 0)
        rest = 7;
    else
        return false;
    if (rest >= origin.size()) return false;
    return std::all_of(origin.begin() + static_cast<std::ptrdiff_t>(rest), origin.end(), isHostCharacter) &&
           origin.back() != ':';
}

SiteRouter::SiteRouter(const StaticSite* site, std::vector<std::string> corsOrigins, ScriptTest isScript)
    : site_(site), corsOrigins_(std::move(corsOrigins)), isScript_(std::move(isScript)) {}

bool SiteRouter::originAllowed(const std::string& origin) const {
    return !origin.empty() && std::find(corsOrigins_.begin(), corsOrigins_.end(), origin) != corsOrigins_.end();
}

// Vary goes out even when the origin is missing or not allowed; otherwise a cache could hand that
// reply, without its allow header, to a page that is allowed.
void SiteRouter::addCorsHeaders(const std::string& origin, Reply& reply) const {
    // Caches must keep replies for different pages apart.
    if (!corsOrigins_.empty()) reply.headers.push_back({"Vary", "Origin"});
    if (originAllowed(origin)) reply.headers.push_back({"Access-Control-Allow-Origin", origin});
}

Reply SiteRouter::route(const Request& request, const ScriptHandler& scripts) const {
    return answer(request, [&scripts](const Request& script) { return Answer(scripts(script)); }).finish();
}

Answer SiteRouter::answer(const Request& request, const ScriptAnswer& scripts) const {
    if (isScript_(request.path)) {
        // The game's POST is a simple request; a page that asks first gets its answer.
        if (request.method == "OPTIONS" && originAllowed(request.origin)) {
            Reply reply{204, "", "text/plain; charset=utf-8", {}};
            reply.headers.push_back({"Access-Control-Allow-Methods", "POST"});
            reply.headers.push_back({"Access-Control-Allow-Headers", "Content-Type"});
            reply.headers.push_back({"Access-Control-Max-Age", "600"});
            addCorsHeaders(request.origin, reply);
            return reply;
        }
        // The reply may come after this call has returned, so the origin is copied; the router is
        // held by pointer and must outlive the answer.
        return scripts(request).then([this, origin = request.origin](Reply& reply) { addCorsHeaders(origin, reply); });
    }
    if (site_ && (request.method == "GET" || request.method == "HEAD")) {
        // The request is copied too, as the file is read later.
        return Answer::later([this, request] { return site_->serve(request); });
    }
    return scripts(request);
}

}  // namespace ranking
