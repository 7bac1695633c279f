// A token bucket per client: it holds at most a minute's allowance and refills at that
// allowance a minute, so a client may spend a whole minute's requests at once and then
// one more each time a token has grown back.
#pragma once

#include <cstdint>

namespace ranking {

struct TokenBucket {
    double tokens = 0;
    std::int64_t stampMs = 0;  // when `tokens` was counted
};

// A bucket nobody has used yet: full.
TokenBucket fullBucket(int perMinute, std::int64_t nowMs);

// Takes one token at `nowMs`: 0 when there was one, else the milliseconds until there
// is (the bucket is then left as it was). `perMinute` must be above 0.
std::int64_t takeToken(TokenBucket& bucket, int perMinute, std::int64_t nowMs);

// True when the bucket has grown full again by `nowMs`: it can be forgotten.
bool bucketIsFull(const TokenBucket& bucket, int perMinute, std::int64_t nowMs);

}  // namespace ranking
