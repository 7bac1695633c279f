// A request as the HTTP front hands it on and the reply it writes back: plain values,
// apart from any socket, so the request handling and the fuzz target use them too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ranking {

// A reply body that stays on disk: the HTTP front sends it from the open file in small
// pieces, so a large file held by a slow client costs the server no more memory than a
// small one. Owns the descriptor (closed with the last reply that refers to it).
class OpenFile {
public:
    OpenFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor() const { return descriptor_; }
    std::uint64_t size() const { return size_; }  // when it was opened

private:
    int descriptor_;
    std::uint64_t size_;
};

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
    // What the site's files look at; each empty when the client sent none.
    std::string acceptEncoding = {};
    std::string ifNoneMatch = {};
    std::string ifModifiedSince = {};
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    // Further headers for the HTTP front to send as they are (Allow, CORS, caching).
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Set for a file of the site: the body is this file, and `body` stays empty.
    std::shared_ptr<const OpenFile> file = {};
};

}  // namespace ranking
