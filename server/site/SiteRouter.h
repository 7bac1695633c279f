// In front of the ranking scripts: the web page's files (GET and HEAD of every other
// path, when the server has a web root) and CORS headers for pages hosted elsewhere,
// for the origins the operator named and no others. Socket-free, so every HTTP front
// gets it through RankingService::handleRequest.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/http/Answer.h"
#include "server/http/HttpMessage.h"
#include "server/site/StaticSite.h"

namespace ranking {

// "https://games.example.com" or "http://127.0.0.1:8080": a scheme, a host and an
// optional port, nothing else (no "*", no path).
bool isCorsOrigin(const std::string& origin);

class SiteRouter {
public:
    using ScriptHandler = std::function<Reply(const Request&)>;
    using ScriptAnswer = std::function<Answer(const Request&)>;
    using ScriptTest = std::function<bool(const std::string& path)>;

    // `site` may be null (no web root) and must outlive the router; `isScript` tells the
    // ranking's script paths, which get CORS and never a file of the site.
    SiteRouter(const StaticSite* site, std::vector<std::string> corsOrigins, ScriptTest isScript);

    Reply route(const Request& request, const ScriptHandler& scripts) const;
    // The same, for the HTTP front's socket thread: a file of the site is read later, on
    // a handler thread (the disk may be slow), and a script's answer gets its CORS
    // headers whenever its reply is known.
    Answer answer(const Request& request, const ScriptAnswer& scripts) const;

private:
    bool originAllowed(const std::string& origin) const;
    void addCorsHeaders(const std::string& origin, Reply& reply) const;

    const StaticSite* site_;
    std::vector<std::string> corsOrigins_;
    ScriptTest isScript_;
};

}  // namespace ranking
