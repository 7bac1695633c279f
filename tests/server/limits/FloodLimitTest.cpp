// The key a client is counted under and the token buckets that hold floods back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/limits/MemoryBuckets.h"
#include "server/limits/RateLimitKey.h"
#include "server/limits/TokenBucket.h"

namespace {

TEST(RateLimitKey, AnIPv6ClientIsCountedByItsSlash64) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    const std::vector<Case> cases = {
        {"203.0.113.7", "203.0.113.7", true},
        {"203.0.113.7", "203.0.113.8", false},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::rateLimitKey(c.first) == ranking::rateLimitKey(c.second), c.same)
            << c.first << " / " << c.second;
    }
    EXPECT_EQ(ranking::rateLimitKey("2001:db8:1:2::1"), "2001:0db8:0001:0002::/64");
}

TEST(TokenBucket, AllowsAMinutesWorthAtOnceThenOneAsEachGrowsBack) {
    const int perMinute = 10;
    ranking::TokenBucket bucket = ranking::fullBucket(perMinute, 0);
    struct Step {
        std::int64_t atMs;
        std::int64_t wait;  // 0: allowed
    };
    std::vector<Step> steps;
    for (int i = 0; i < perMinute; ++i) steps.push_back({0, 0});
    steps.push_back({0, 6000});      // the eleventh in the same moment waits a sixth of a minute
    steps.push_back({3000, 3000});   // half a token grown back
    steps.push_back({6000, 0});      // one grew back
    steps.push_back({6000, 6000});
    steps.push_back({1000, 6000});   // a clock set back takes nothing away and gives nothing
    steps.push_back({600'000, 0});   // long after: full again, never more than full
    for (int i = 1; i < perMinute; ++i) steps.push_back({600'000, 0});
    steps.push_back({600'000, 6000});
    for (const auto& step : steps) EXPECT_EQ(ranking::takeToken(bucket, perMinute, step.atMs), step.wait) << step.atMs;
}

TEST(TokenBucket, EachClientAndKindHasItsOwnBucket) {
    ranking::MemoryBuckets buckets;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(buckets.take("register:203.0.113.7", 2, 0), 0);
    EXPECT_GT(buckets.take("register:203.0.113.7", 2, 0), 0);
    EXPECT_EQ(buckets.take("register:203.0.113.8", 2, 0), 0);
    EXPECT_EQ(buckets.take("list:203.0.113.7", 2, 0), 0);
    // Many clients that came and went are forgotten without losing anyone's count.
    for (int i = 0; i < 20000; ++i) buckets.take("list:client" + std::to_string(i), 2, 120'000 + i);
    EXPECT_EQ(buckets.take("list:client19999", 2, 140'000), 0);
    EXPECT_GT(buckets.take("list:client19999", 2, 140'000), 0);
}

}  // namespace
