/*
 * Maps a request's kind and client to a named bucket with its allowance, and turns the store's
 * answer into a wait in seconds. Counting itself happens elsewhere.
 */
#include "server/limits/FloodGate.h"

#include "server/limits/RateLimitKey.h"

namespace ranking {

namespace {

struct KindLimit {
    const char* bucket;
    int perMinute;
};

KindLimit limitOf(LimitedKind kind, const RateLimits& limits) {
    switch (kind) {
        case LimitedKind::Registration: return {"register", limits.registrationsPerMinute};
        case LimitedKind::Upload: return {"upload", limits.uploadsPerMinute};
        case LimitedKind::NewGame: return {"newgame", limits.newGamesPerMinute};
        case LimitedKind::List: break;
    }
    return {"list", limits.listsPerMinute};
}

}  // namespace

std::optional<FloodBucket> FloodGate::bucketFor(LimitedKind kind, const std::string& clientAddress) const {
    KindLimit limit = limitOf(kind, limits_);
    if (limit.perMinute <= 0) return std::nullopt;
    return FloodBucket{std::string(limit.bucket) + ":" + rateLimitKey(clientAddress), limit.perMinute};
}

std::optional<int> FloodGate::secondsFrom(std::optional<std::int64_t> waitMs) {
    if (!waitMs || *waitMs <= 0) return std::nullopt;
    // Rounds up, so a client is not told to return too early: 1 ms gives 1, 1001 ms gives 2.
    return static_cast<int>((*waitMs + 999) / 1000);
}

}  // namespace ranking
