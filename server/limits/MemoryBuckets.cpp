#include "server/limits/MemoryBuckets.h"

#include <algorithm>
#include <chrono>

namespace ranking {

std::int64_t steadyMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::int64_t MemoryBuckets::take(const std::string& bucket, int perMinute, std::int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [entry, made] = buckets_.try_emplace(bucket, Entry{fullBucket(perMinute, nowMs), perMinute});
    if (!made && entry->second.perMinute != perMinute) entry->second = Entry{fullBucket(perMinute, nowMs), perMinute};
    std::int64_t wait = takeToken(entry->second.bucket, perMinute, nowMs);
    if (buckets_.size() >= pruneAt_) forgetFullBuckets(nowMs);
    return wait;
}

// Runs once the table has doubled since the last time, so its cost per request stays
// constant however many clients come.
void MemoryBuckets::forgetFullBuckets(std::int64_t nowMs) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        it = bucketIsFull(it->second.bucket, it->second.perMinute, nowMs) ? buckets_.erase(it) : std::next(it);
    }
    pruneAt_ = std::max<std::size_t>(4096, buckets_.size() * 2);
}

}  // namespace ranking
