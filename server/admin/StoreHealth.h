// Whether the store answers a read in time, for the admin listener's /healthz.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "server/store/RankingStore.h"

namespace ranking {

class StoreHealth {
public:
    // The store must outlive every check.
    explicit StoreHealth(RankingStore& store) : store_(store) {}

    // Nothing when the store answered a read within `limit`; else why not. The read runs
    // on a thread of its own, and only one at a time: a store that hangs costs one
    // thread, however often the check is asked.
    std::optional<std::string> problem(std::chrono::milliseconds limit);

private:
    RankingStore& store_;
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ranking
