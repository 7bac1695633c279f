#include "server/store/SqliteRankingStore.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

namespace ranking {

namespace {

// reached_at: when the best score was first reached (microseconds since the epoch,
// unique across the table). The board order lives in memory (RankIndex.h); an index on
// it in the file would only double the cost of every raise, so files that still have
// the one earlier servers made lose it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players ("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  score INTEGER NOT NULL DEFAULT 0,"
    "  reached_at INTEGER NOT NULL);"
    "DROP INDEX IF EXISTS players_by_rank;";

constexpr const char* kInsertPlayer =
    "INSERT INTO players (name, score, reached_at) VALUES (?1, 0, ?2) ON CONFLICT (name) DO NOTHING";
constexpr const char* kRaiseScore =
    "UPDATE players SET score = ?2, reached_at = ?3 WHERE name = ?1 AND score < ?2";
constexpr const char* kFindPlayer = "SELECT 1 FROM players WHERE name = ?1";
constexpr const char* kAllPlayers = "SELECT name, score, reached_at FROM players";
constexpr const char* kCountPlayers = "SELECT COUNT(*) FROM players";

constexpr int kBusyTimeoutMs = 5000;

// Settings every connection needs: wait for a busy file instead of failing at once,
// and make each commit durable before it returns.
bool configureConnection(SqliteConnection& connection) {
    std::string busyTimeout = "PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs);
    return connection.execute(busyTimeout.c_str()) && connection.execute("PRAGMA synchronous = FULL");
}

// The journal mode is kept in the file; the pragma answers the mode now in force,
// which stays "delete" where WAL is impossible (we refuse to run without it).
bool switchToWal(SqliteConnection& connection) {
    Query mode(connection.statement("PRAGMA journal_mode = WAL"));
    return mode.nextRow() && mode.textColumn(0) == "wal";
}

}  // namespace

std::int64_t systemMicroseconds() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

std::unique_ptr<SqliteRankingStore> SqliteRankingStore::open(const std::string& path, std::string& error,
                                                             MicrosecondClock clock) {
    auto lock = FileLock::acquire(lockPathFor(path), error);
    if (!lock) return nullptr;
    auto writer = SqliteConnection::open(path, error);
    if (!writer) return nullptr;
    if (!configureConnection(*writer) || !switchToWal(*writer) || !writer->execute(kSchema)) {
        error = writer->lastError();
        return nullptr;
    }
    auto store = std::make_unique<SqliteRankingStore>(std::move(lock), std::move(writer), std::move(clock));
    if (!store->loadBoard()) {
        error = store->writer_->lastError();
        return nullptr;
    }
    return store;
}

SqliteRankingStore::SqliteRankingStore(std::unique_ptr<FileLock> lock, std::unique_ptr<SqliteConnection> writer,
                                       MicrosecondClock clock)
    : lock_(std::move(lock)),
      writer_(std::move(writer)),
      clock_(std::move(clock)),
      writes_([this](const std::vector<PendingWrite*>& batch) { commitBatch(batch); }) {}

bool SqliteRankingStore::loadBoard() {
    std::unique_lock<std::shared_mutex> lock(indexMutex_);
    {
        Query count(writer_->statement(kCountPlayers));
        if (!count.nextRow()) return false;
        index_.reserve(static_cast<std::size_t>(count.integerColumn(0)));
    }
    Query all(writer_->statement(kAllPlayers));
    while (all.nextRow()) {
        std::int64_t reachedAt = all.integerColumn(2);
        index_.add(all.textColumn(0), all.integerColumn(1), reachedAt);
        lastStamp_ = std::max(lastStamp_, reachedAt);
    }
    if (all.failed()) return false;
    index_.build();
    return true;
}

std::int64_t SqliteRankingStore::nextStamp() {
    lastStamp_ = std::max(clock_(), lastStamp_ + 1);
    return lastStamp_;
}

// A name the board holds is taken, and a score not above the best changes nothing:
// both are answered from memory, without waiting for a commit.
RegisterResult SqliteRankingStore::registerName(const std::string& name) {
    {
        std::shared_lock<std::shared_mutex> lock(indexMutex_);
        if (index_.scoreOf(name)) return RegisterResult::NameTaken;
    }
    PendingWrite write;
    write.kind = PendingWrite::Kind::Register;
    write.name = name;
    writes_.write(write);
    return write.registered;
}

SubmitResult SqliteRankingStore::submitScore(const std::string& name, std::int64_t score) {
    {
        std::shared_lock<std::shared_mutex> lock(indexMutex_);
        std::optional<std::int64_t> best = index_.scoreOf(name);
        if (!best) return SubmitResult::UnknownName;
        if (*best >= score) return SubmitResult::Kept;
    }
    PendingWrite write;
    write.kind = PendingWrite::Kind::Raise;
    write.name = name;
    write.score = score;
    writes_.write(write);
    return write.submitted;
}

std::optional<std::vector<RankedPlayer>> SqliteRankingStore::topScores(int limit) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return index_.top(limit);
}

std::optional<int> SqliteRankingStore::rankOf(const std::string& name) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return index_.rankOf(name);
}

// One transaction for the whole batch; the board learns of the writes only once the
// commit (and its sync) succeeded, and then before any writer is answered.
void SqliteRankingStore::commitBatch(const std::vector<PendingWrite*>& batch) {
    if (!writer_->execute("BEGIN IMMEDIATE")) return failBatch(batch);
    for (PendingWrite* write : batch) {
        if (!applyWrite(*write)) {
            writer_->execute("ROLLBACK");
            return failBatch(batch);
        }
    }
    if (!writer_->execute("COMMIT")) {
        writer_->execute("ROLLBACK");
        return failBatch(batch);
    }
    std::unique_lock<std::shared_mutex> lock(indexMutex_);
    for (const PendingWrite* write : batch) {
        if (write->registered == RegisterResult::Registered) index_.place(write->name, 0, write->reachedAt);
        if (write->submitted == SubmitResult::Raised) index_.place(write->name, write->score, write->reachedAt);
    }
}

// Runs one write inside the batch's transaction; false when the database failed.
bool SqliteRankingStore::applyWrite(PendingWrite& write) {
    write.reachedAt = nextStamp();
    if (write.kind == PendingWrite::Kind::Register) {
        Query insert(writer_->statement(kInsertPlayer));
        if (!insert.bind(1, write.name).bind(2, write.reachedAt).run()) return false;
        write.registered = writer_->changes() == 1 ? RegisterResult::Registered : RegisterResult::NameTaken;
        return true;
    }
    {
        Query raise(writer_->statement(kRaiseScore));
        if (!raise.bind(1, write.name).bind(2, write.score).bind(3, write.reachedAt).run()) return false;
    }
    if (writer_->changes() == 1) {
        write.submitted = SubmitResult::Raised;
        return true;
    }
    Query find(writer_->statement(kFindPlayer));
    if (!find.bind(1, write.name).ok()) return false;
    bool found = find.nextRow();
    if (find.failed()) return false;
    write.submitted = found ? SubmitResult::Kept : SubmitResult::UnknownName;
    return true;
}

void SqliteRankingStore::failBatch(const std::vector<PendingWrite*>& batch) {
    for (PendingWrite* write : batch) {
        write->registered = RegisterResult::StoreError;
        write->submitted = SubmitResult::StoreError;
    }
}

}  // namespace ranking
