// The ranking's storage asked without waiting, for a store across the network: each
// call sends its commands from the calling thread's event loop and hands the outcome
// to `then` there, once, when the reply came; no thread waits for it in between. The
// outcomes are exactly those of the blocking calls of RankingStore.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/store/RankingStore.h"

namespace ranking {

class AsyncRankingStore {
public:
    template <class Outcome>
    using Then = std::function<void(Outcome)>;

    virtual ~AsyncRankingStore() = default;

    virtual void standings(int limit, const std::string& name, Then<std::optional<Standings>> then) = 0;
    virtual void topScores(int limit, Then<std::optional<std::vector<RankedPlayer>>> then) = 0;
    virtual void registerName(const std::string& name, const std::string& keyHash, Then<RegisterResult> then) = 0;
    virtual void submitScore(const std::string& name, std::int64_t score, Then<SubmitResult> then) = 0;
    virtual void takeRequestToken(const std::string& bucket, int perMinute, Then<std::optional<std::int64_t>> then) = 0;
    virtual void bannedPatterns(Then<std::optional<std::vector<std::string>>> then) = 0;
};

}  // namespace ranking
