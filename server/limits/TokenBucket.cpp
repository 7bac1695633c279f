/*
 * Token bucket arithmetic: tokens are refilled from the time elapsed whenever a bucket is looked
 * at, so no timer is needed.
 */
#include "server/limits/TokenBucket.h"

#include <algorithm>
#include <cmath>

namespace ranking {

namespace {

constexpr double kMsPerMinute = 60'000.0;

double refilled(const TokenBucket& bucket, int perMinute, std::int64_t nowMs) {
    // A clock set back never takes tokens away.
    double elapsed = static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.stampMs));
    return std::min<double>(perMinute, bucket.tokens + elapsed * perMinute / kMsPerMinute);
}

}  // namespace

TokenBucket fullBucket(int perMinute, std::int64_t nowMs) { return {static_cast<double>(perMinute), nowMs}; }

std::int64_t takeToken(TokenBucket& bucket, int perMinute, std::int64_t nowMs) {
    double tokens = refilled(bucket, perMinute, nowMs);
    if (tokens < 1.0) {
        // A refusal leaves the bucket unchanged, so retrying costs nothing. At 60 a minute with
        // 0.25 tokens, the wait is 0.75 * 60000 / 60 = 750 ms. The allowance must be positive, as
        // it divides here.
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1.0 - tokens) * kMsPerMinute / perMinute)));
    }
    bucket.tokens = tokens - 1.0;
    // Keeping the later stamp stops a clock set back from crediting the same time twice.
    bucket.stampMs = std::max(nowMs, bucket.stampMs);
    return 0;
}

bool bucketIsFull(const TokenBucket& bucket, int perMinute, std::int64_t nowMs) {
    return refilled(bucket, perMinute, nowMs) >= perMinute;
}

}  // namespace ranking
