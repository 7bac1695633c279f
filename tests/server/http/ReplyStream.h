// The replies a raw connection read, cut out of its stream of bytes: status and body of
// each, in order. Enough for the front's own replies (a Content-Length on each).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

struct Answered {
    int status = 0;
    std::string body;
    bool operator==(const Answered&) const = default;
};

inline void PrintTo(const Answered& answered, std::ostream* out) { *out << answered.status << " " << answered.body; }

// The replies in a stream of bytes, in order; what does not parse ends the list.
inline std::vector<Answered> repliesIn(const std::string& stream) {
    std::vector<Answered> replies;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t headEnd = stream.find("\r\n\r\n", at);
        if (headEnd == std::string::npos || stream.compare(at, 9, "HTTP/1.1 ") != 0) break;
        std::string head = stream.substr(at, headEnd - at);
        std::size_t lengthAt = head.find("Content-Length: ");
        std::size_t length = lengthAt == std::string::npos ? 0 : std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
        replies.push_back({std::atoi(head.c_str() + 9), stream.substr(headEnd + 4, length)});
        at = headEnd + 4 + length;
    }
    return replies;
}
