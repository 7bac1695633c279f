// The flood limits in front of the scripts: each kind of request from one client (an
// IPv4 address, an IPv6 /64) draws on its own bucket in the store, so with Redis every
// server on it counts the same client together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/limits/RateLimits.h"

namespace ranking {

enum class LimitedKind { Registration, Upload, NewGame, List };

// The bucket a request draws on: its kind and client, and its allowance a minute.
struct FloodBucket {
    std::string name;
    int perMinute = 0;
};

class FloodGate {
public:
    explicit FloodGate(RateLimits limits) : limits_(limits) {}

    // The bucket a request draws on in the store (RankingStore::startRequestToken);
    // nothing when this kind has no limit.
    std::optional<FloodBucket> bucketFor(LimitedKind kind, const std::string& clientAddress) const;
    // What the store's count means: nothing when the request may go ahead, else the
    // whole seconds (at least 1) the client should wait. A store that cannot count lets
    // the request through: the request itself then meets the store's trouble.
    static std::optional<int> secondsFrom(std::optional<std::int64_t> waitMs);

private:
    RateLimits limits_;
};

}  // namespace ranking
