// Opens the store the command line chose: the SQLite file, or Redis with --store.
#pragma once

#include <memory>
#include <string>

#include "server/RankingStore.h"
#include "server/RedisRouter.h"
#include "server/ServerOptions.h"

namespace ranking {

// Nothing on failure, with the reason in `error`; warnings about the store's settings
// go to `log`.
std::unique_ptr<RankingStore> openRankingStore(const ServerOptions& options, const StoreLog& log, std::string& error);

}  // namespace ranking
