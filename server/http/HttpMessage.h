// A request as the HTTP front hands it on and the reply it writes back: plain values,
// apart from any socket, so the request handling and the fuzz target use them too.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ranking {

struct Request {
    std::string method;  // "POST", "GET", ...
    std::string path;    // without the query
    std::string body;
    std::string origin = {};  // the Origin header, empty when the client sent none
    // Who sent it: the peer, or behind a trusted proxy the client it names (ClientAddress.h).
    std::string clientAddress = {};
    std::string host = {};    // the Host header
    std::string target = {};  // the request target as sent, query included
    // The connection's own peer, whatever a proxy says ("127.0.0.1", "::1"): who may use
    // the admin listener.
    std::string peer = {};
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    // Further headers for the HTTP front to send as they are (Allow, CORS, caching).
    std::vector<std::pair<std::string, std::string>> headers = {};
};

}  // namespace ranking
