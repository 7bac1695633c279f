// The ranking in one SQLite file.
//
// WAL mode with synchronous=FULL: a write returns only after its commit reached the
// disk, so a server killed at any moment restarts with every answered write. One
// writer connection behind a mutex does every write (each a single-statement
// transaction); reads lease connections of their own, which WAL lets run beside the
// writer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/RankingStore.h"
#include "server/SqliteConnection.h"

namespace ranking {

// Microseconds since the epoch; the wall clock unless a test sets its own.
using MicrosecondClock = std::function<std::int64_t()>;
std::int64_t systemMicroseconds();

class SqliteRankingStore final : public RankingStore {
public:
    // Opens or creates the database file and its table; nothing on failure, with the
    // reason in `error`.
    static std::unique_ptr<SqliteRankingStore> open(const std::string& path, std::string& error,
                                                    MicrosecondClock clock = systemMicroseconds);

    RegisterResult registerName(const std::string& name) override;
    SubmitResult submitScore(const std::string& name, std::int64_t score) override;
    std::optional<std::vector<RankedPlayer>> topScores(int limit) override;
    std::optional<int> rankOf(const std::string& name) override;

    // Use open().
    SqliteRankingStore(std::string path, std::unique_ptr<SqliteConnection> writer, std::int64_t lastStamp,
                       MicrosecondClock clock);

private:
    class ReaderLease;

    // The time a score is reached, in microseconds since the epoch, made strictly
    // increasing so two players can never tie on it, even when the clock stands still
    // or is set back. Called under writerMutex_.
    std::int64_t nextStamp();
    bool writerKnowsName(const std::string& name);

    std::string path_;
    std::mutex writerMutex_;
    std::unique_ptr<SqliteConnection> writer_;
    std::int64_t lastStamp_;
    MicrosecondClock clock_;

    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idleReaders_;
};

}  // namespace ranking
