/*
 * Opens either kind of store behind the RankingStore interface: an empty address picks the SQLite
 * file, any other text is parsed and opened as Redis.
 */
#include "server/store/StoreFactory.h"

#include "server/store/RedisRankingStore.h"
#include "server/store/SqliteRankingStore.h"
#include "server/store/StoreAddress.h"

namespace ranking {

std::unique_ptr<RankingStore> openRankingStore(const StoreChoice& choice, const StoreLog& log, std::string& error) {
    if (choice.address.empty()) {
        auto store = SqliteRankingStore::open(choice.database, error);
        // The message is built from the reason open left in `error` before it replaces it.
        if (!store) error = "cannot open the database " + choice.database + ": " + error;
        return store;
    }
    // Parsed first, so a malformed address is refused before any opening is tried.
    ParsedStoreAddress parsed = parseRedisAddress(choice.address);
    if (!parsed.error.empty()) {
        error = "--store " + choice.address + ": " + parsed.error;
        return nullptr;
    }
    auto store = RedisRankingStore::open(parsed.address, log, error);
    if (!store) error = "cannot use the Redis store " + choice.address + ": " + error;
    return store;
}

}  // namespace ranking
