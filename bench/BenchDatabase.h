// A ranking file filled with many players straight through SQLite, before any server
// runs: a million names in a second or two instead of a million requests.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "server/store/SqliteWriterSettings.h"

namespace bench {

// The name of filled player `index`: "p" and seven digits, a valid game name.
inline std::string filledName(long long index) {
    char name[32];
    std::snprintf(name, sizeof name, "p%07lld", index);
    return name;
}

// The best score of filled player `index` (all between 1 and a million).
inline std::int64_t filledScore(long long index) {
    std::mt19937_64 random(static_cast<std::uint64_t>(index) * 2654435761u + 1);
    return 1 + static_cast<std::int64_t>(random() % 1'000'000);
}

// Creates `path` (which must not exist) with `players` players in the server's schema.
inline bool fillDatabase(const std::string& path, long long players) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    auto exec = [db](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    // Laid out as the server lays out a file it makes.
    bool ok = exec(ranking::kNewFilePragmas) && exec("PRAGMA journal_mode = OFF") && exec("PRAGMA synchronous = OFF") &&
              exec("CREATE TABLE players (name TEXT PRIMARY KEY NOT NULL, score INTEGER NOT NULL DEFAULT 0,"
                   " reached_at INTEGER NOT NULL) WITHOUT ROWID") &&
              exec("CREATE TABLE name_keys (name TEXT PRIMARY KEY NOT NULL, key_hash TEXT NOT NULL) WITHOUT ROWID") &&
              exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO players VALUES (?1, ?2, ?3)", -1, &insert, nullptr) == SQLITE_OK;
    const std::int64_t firstReach = 1'700'000'000'000'000;  // microseconds, in the past
    for (long long i = 0; ok && i < players; ++i) {
        std::string name = filledName(i);
        sqlite3_bind_text(insert, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, filledScore(i));
        sqlite3_bind_int64(insert, 3, firstReach + i);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // No index on the rank: the server keeps none in the file, and a floor measured on a
    // file with one would pay for its upkeep on every raise.
    ok = ok && exec("COMMIT");
    sqlite3_close(db);
    return ok;
}

}  // namespace bench
