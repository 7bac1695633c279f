// The validators of a site file, for conditional requests: an entity tag made from the
// file's identity on disk (device, inode, size and modification time, and the stored
// form sent), and its modification time as an HTTP date.
//
// If-None-Match holds "*" or a list of tags; they are compared weakly (a "W/" prefix
// does not matter), as HTTP asks for GET and HEAD. If-Modified-Since counts only when
// there is no If-None-Match, and only when it is a date in the HTTP form
// ("Sun, 06 Nov 1994 08:49:37 GMT"); anything else is ignored.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

namespace ranking {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

// A strong tag, "\"...\"", different for each stored form (`coding` "", "gzip", "br").
std::string entityTag(const FileIdentity& file, const std::string& coding);

// True when the If-None-Match header names `tag` or is "*".
bool noneMatchHolds(const std::string& ifNoneMatch, const std::string& tag);

// "Sun, 06 Nov 1994 08:49:37 GMT" for a time; and back, or nothing for another text.
std::string httpDate(std::time_t time);
std::optional<std::time_t> parseHttpDate(const std::string& text);

// True when the request's validators say the client's copy is current (answer 304).
bool clientCopyIsCurrent(const std::string& ifNoneMatch, const std::string& ifModifiedSince,
                         const std::string& tag, std::time_t modified);

}  // namespace ranking
