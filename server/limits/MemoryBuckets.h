// Flood-limit buckets kept in the server's memory, for a store that one server owns
// (the SQLite file): every request to that store passes through this server, so its
// memory sees them all. Writing them to the file would cost a sync per request, far
// more than the flood it holds back; a restart simply starts every client full.
//
// A bucket that has grown full again says nothing a fresh one would not, so they are
// forgotten as the table grows: the table stays the size of the clients of the last
// minute or so.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/limits/TokenBucket.h"

namespace ranking {

class MemoryBuckets {
public:
    // 0 when the request may go ahead, else the milliseconds until it may.
    std::int64_t take(const std::string& bucket, int perMinute, std::int64_t nowMs);

private:
    struct Entry {
        TokenBucket bucket;
        int perMinute = 0;
    };
    void forgetFullBuckets(std::int64_t nowMs);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> buckets_;
    std::size_t pruneAt_ = 4096;
};

// Milliseconds on a clock that never goes back, for buckets in memory.
std::int64_t steadyMilliseconds();

}  // namespace ranking
