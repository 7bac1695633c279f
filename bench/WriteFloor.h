// What the disk and SQLite allow a ranking write at best, measured on the disk the
// benchmark's database lives on: the time of one sync of a small write, and how many of
// the server's own writes (a raise, a registration) SQLite applies a second when a whole
// batch of them goes into one transaction. No group commit can beat either: each answer
// waits for a sync, and each row costs its statement.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "server/store/SqliteWriterSettings.h"

namespace bench {

// The median time, in seconds, of writing `bytes` to a file in `folder` and syncing it.
inline double medianSyncSeconds(const std::string& folder, int rounds = 2000, std::size_t bytes = 100) {
    std::string path = folder + "/sync-floor.bin";
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) return -1;
    std::string block(bytes, 'q');
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) {
        auto started = std::chrono::steady_clock::now();
        // Each write goes to the same place, as a WAL frame rewrite would on a reused log.
        if (::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0) {
            ::close(fd);
            return -1;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    ::close(fd);
    ::unlink(path.c_str());
    std::nth_element(seconds.begin(), seconds.begin() + rounds / 2, seconds.end());
    return seconds[static_cast<std::size_t>(rounds / 2)];
}

// Writes applied a second by SQLite when they come in `batches` transactions of
// `batchSize` each, one after the other, on `database` (a filled file in the server's
// schema, in WAL mode under the store's own settings, SqliteWriterSettings.h, as the
// server runs it): registrations of new names, or raises of filled players' scores.
// Negative on failure.
//
// One big batch is SQLite's own rate. Many batches of C are what a group commit with C
// writers could reach if nothing else cost (no network, no reply, no wait for the
// writers to come back): each commit writes every page its rows touched to the log and
// syncs it, which costs more than the sync of one small write.
inline double batchedWritesPerSecond(const std::string& database, bool registrations, int batchSize, int batches,
                                     long long players, long long& nextName) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return -1;
    auto exec = [db](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    const char* sql = registrations
                          ? "INSERT INTO players (name, score, reached_at) VALUES (?1, 0, ?2) ON CONFLICT (name) DO NOTHING"
                          : "UPDATE players SET score = ?2, reached_at = ?3 WHERE name = ?1 AND score < ?2";
    // A registration without a key also clears any key row a removed holder of the name
    // left, as the server's does (the load's registrations send no key).
    const char* keySql = "DELETE FROM name_keys WHERE name = ?1";
    sqlite3_stmt* statement = nullptr;
    sqlite3_stmt* keyStatement = nullptr;
    bool ok = exec("PRAGMA journal_mode = WAL") && exec(ranking::kWriterPragmas) &&
              sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, keySql, -1, &keyStatement, nullptr) == SQLITE_OK;
    auto started = std::chrono::steady_clock::now();
    for (int batch = 0; ok && batch < batches; ++batch) {
        ok = exec("BEGIN IMMEDIATE");
        for (int i = 0; ok && i < batchSize; ++i) {
            long long n = nextName++;
            std::string name = registrations ? "f" + std::to_string(100'000'000 + n) : filledName((n * 7919) % players);
            sqlite3_bind_text(statement, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 2, registrations ? 1'800'000'000'000'000 + n : 10'000'000 + n);
            if (!registrations) sqlite3_bind_int64(statement, 3, 1'800'000'000'000'000 + n);
            ok = sqlite3_step(statement) == SQLITE_DONE;
            sqlite3_reset(statement);
            if (ok && registrations) {
                sqlite3_bind_text(keyStatement, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
                ok = sqlite3_step(keyStatement) == SQLITE_DONE;
                sqlite3_reset(keyStatement);
            }
        }
        ok = ok && exec("COMMIT");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sqlite3_finalize(statement);
    sqlite3_finalize(keyStatement);
    sqlite3_close(db);
    return ok ? static_cast<double>(batchSize) * batches / seconds : -1;
}

// All `count` writes in one transaction: SQLite's own rate.
inline double batchWritesPerSecond(const std::string& database, bool registrations, int count, long long players,
                                   long long& nextName) {
    return batchedWritesPerSecond(database, registrations, count, 1, players, nextName);
}

}  // namespace bench
