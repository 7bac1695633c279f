/*
 * Picks the ranking store from the options: an empty `store` opens the SQLite database, and
 * anything else must first parse as a Redis address.
 */
#include "server/StoreFactory.h"

#include "server/RedisRankingStore.h"
#include "server/SqliteRankingStore.h"
#include "server/StoreAddress.h"

namespace ranking {

std::unique_ptr<RankingStore> openRankingStore(const ServerOptions& options, const StoreLog& log, std::string& error) {
    if (options.store.empty()) {
        auto store = SqliteRankingStore::open(options.database, error);
        // The store's own reason is still in `error` while the right side is built, so the message
        // keeps both.
        if (!store) error = "cannot open the database " + options.database + ": " + error;
        return store;
    }
    ParsedStoreAddress parsed = parseRedisAddress(options.store);
    if (!parsed.error.empty()) {
        error = "--store " + options.store + ": " + parsed.error;
        return nullptr;
    }
    auto store = RedisRankingStore::open(parsed.address, log, error);
    if (!store) error = "cannot use the Redis store " + options.store + ": " + error;
    return store;
}

}  // namespace ranking
