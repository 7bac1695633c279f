// Opens the store the command line chose: the SQLite file, or Redis with --store.
#pragma once

#include <memory>
#include <string>

#include "server/store/RankingStore.h"
#include "server/store/RedisRouter.h"

namespace ranking {

struct StoreChoice {
    std::string database;  // the SQLite file, used when `address` is empty
    std::string address;   // redis:// or redis-cluster:// (StoreAddress.h)
};

// Nothing on failure, with the reason in `error`; warnings about the store's settings
// go to `log`.
std::unique_ptr<RankingStore> openRankingStore(const StoreChoice& choice, const StoreLog& log, std::string& error);

}  // namespace ranking
