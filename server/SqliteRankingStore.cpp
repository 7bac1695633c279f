/*
 * Keeps each player's best score in one SQLite table and ranks by score, the earlier arrival first
 * among equals. Both writes hold writerMutex_ while they take a stamp, run their statement and
 * read changes(), so the row count belongs to that statement. Both reads borrow a connection
 * through ReaderLease and leave the writer alone. open() prepares the file and reads the latest
 * stamp before a store is built.
 */
#include "server/SqliteRankingStore.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace ranking {

namespace {

// reached_at: when the best score was first reached (microseconds since the epoch,
// unique across the table). The index serves both the top list and the rank count.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players ("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  score INTEGER NOT NULL DEFAULT 0,"
    "  reached_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS players_by_rank ON players (score DESC, reached_at ASC);";

// A name already there is no error: the statement succeeds with no row changed, which
// registerName() reads as NameTaken.
constexpr const char* kInsertPlayer =
    "INSERT INTO players (name, score, reached_at) VALUES (?1, 0, ?2) ON CONFLICT (name) DO NOTHING";
// The strict < leaves an equal score alone, so repeating 500 keeps the older reached_at and the
// player's place among ties.
constexpr const char* kRaiseScore =
    "UPDATE players SET score = ?2, reached_at = ?3 WHERE name = ?1 AND score < ?2";
constexpr const char* kFindPlayer = "SELECT 1 FROM players WHERE name = ?1";
// MAX over an empty table is NULL; COALESCE turns it into 0, the starting stamp of a new file.
constexpr const char* kLatestStamp = "SELECT COALESCE(MAX(reached_at), 0) FROM players";
constexpr const char* kTopScores =
    "SELECT name, score FROM players ORDER BY score DESC, reached_at ASC LIMIT ?1";
// One statement, so the count is taken on one snapshot; each half is an index range.
constexpr const char* kRankOf =
    "SELECT 1"
    " + (SELECT COUNT(*) FROM players WHERE score > me.score)"
    " + (SELECT COUNT(*) FROM players WHERE score = me.score AND reached_at < me.reached_at)"
    " FROM players AS me WHERE me.name = ?1";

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

// A read connection borrowed for one operation and returned to the pool afterwards.
class SqliteRankingStore::ReaderLease {
public:
    // The lock covers just the pool, not the opening of a file. A reader that finds the pool empty
    // opens another connection instead of waiting, so the pool grows to the largest number of
    // simultaneous reads.
    explicit ReaderLease(SqliteRankingStore& store) : store_(store) {
        {
            std::lock_guard<std::mutex> lock(store_.readersMutex_);
            if (!store_.idleReaders_.empty()) {
                connection_ = std::move(store_.idleReaders_.back());
                store_.idleReaders_.pop_back();
            }
        }
        if (!connection_) connection_ = openReader();
    }
    ~ReaderLease() {
        // After a failed open there is nothing to return, which keeps null pointers out of the
        // pool.
        if (!connection_) return;
        std::lock_guard<std::mutex> lock(store_.readersMutex_);
        store_.idleReaders_.push_back(std::move(connection_));
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;

    SqliteConnection* get() { return connection_.get(); }

private:
    std::unique_ptr<SqliteConnection> openReader() {
        std::string error;
        auto connection = SqliteConnection::open(store_.path_, error);
        // WAL needs no setting here, since open() has already stored it in the file. query_only
        // makes SQLite refuse writes through this connection.
        if (!connection || !configureConnection(*connection) || !connection->execute("PRAGMA query_only = 1")) {
            return nullptr;
        }
        return connection;
    }

    SqliteRankingStore& store_;
    std::unique_ptr<SqliteConnection> connection_;
};

std::unique_ptr<SqliteRankingStore> SqliteRankingStore::open(const std::string& path, std::string& error,
                                                             MicrosecondClock clock) {
    auto writer = SqliteConnection::open(path, error);
    if (!writer) return nullptr;
    // The busy timeout comes first so that the WAL switch and the schema wait for a lock held
    // elsewhere.
    if (!configureConnection(*writer) || !switchToWal(*writer) || !writer->execute(kSchema)) {
        error = writer->lastError();
        return nullptr;
    }
    Query latest(writer->statement(kLatestStamp));
    // An aggregate without GROUP BY yields one row even on an empty table, so no row means
    // failure.
    if (!latest.nextRow()) {
        error = writer->lastError();
        return nullptr;
    }
    std::int64_t lastStamp = latest.integerColumn(0);
    return std::make_unique<SqliteRankingStore>(path, std::move(writer), lastStamp, std::move(clock));
}

SqliteRankingStore::SqliteRankingStore(std::string path, std::unique_ptr<SqliteConnection> writer,
                                       std::int64_t lastStamp, MicrosecondClock clock)
    : path_(std::move(path)), writer_(std::move(writer)), lastStamp_(lastStamp), clock_(std::move(clock)) {}

std::int64_t SqliteRankingStore::nextStamp() {
    // With lastStamp_ at 1000, a clock at 990 gives 1001 and a clock at 1500 gives 1500. A stamp
    // is used up even if the write then changes nothing.
    lastStamp_ = std::max(clock_(), lastStamp_ + 1);
    return lastStamp_;
}

RegisterResult SqliteRankingStore::registerName(const std::string& name) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    Query insert(writer_->statement(kInsertPlayer));
    if (!insert.bind(1, name).bind(2, nextStamp()).run()) return RegisterResult::StoreError;
    return writer_->changes() == 1 ? RegisterResult::Registered : RegisterResult::NameTaken;
}

SubmitResult SqliteRankingStore::submitScore(const std::string& name, std::int64_t score) {
    std::lock_guard<std::mutex> lock(writerMutex_);
    {
        // The inner block ends this Query before the connection is used for the lookup below.
        Query raise(writer_->statement(kRaiseScore));
        if (!raise.bind(1, name).bind(2, score).bind(3, nextStamp()).run()) return SubmitResult::StoreError;
    }
    if (writer_->changes() == 1) return SubmitResult::Raised;
    // No row changed means either a score that was not higher or an unknown name; this lookup,
    // still under the lock, tells them apart.
    Query find(writer_->statement(kFindPlayer));
    if (!find.bind(1, name).ok()) return SubmitResult::StoreError;
    if (find.nextRow()) return SubmitResult::Kept;
    return find.failed() ? SubmitResult::StoreError : SubmitResult::UnknownName;
}

std::optional<std::vector<RankedPlayer>> SqliteRankingStore::topScores(int limit) {
    // Declared before the Query so that it is destroyed after it: the statement is gone before
    // another thread can borrow the connection.
    ReaderLease reader(*this);
    if (!reader.get()) return std::nullopt;
    Query top(reader.get()->statement(kTopScores));
    top.bind(1, static_cast<std::int64_t>(limit));
    std::vector<RankedPlayer> players;
    while (top.nextRow()) players.push_back({top.textColumn(0), top.integerColumn(1)});
    // nextRow() also returns false on an error, so a list cut short is dropped here.
    if (top.failed()) return std::nullopt;
    return players;
}

std::optional<int> SqliteRankingStore::rankOf(const std::string& name) {
    ReaderLease reader(*this);
    if (!reader.get()) return std::nullopt;
    // Counts the players ahead and adds 1. With scores 900, 500 (stamp 10) and 500 (stamp 20), the
    // last player gets 1 + 1 + 1 = 3.
    Query rank(reader.get()->statement(kRankOf));
    rank.bind(1, name);
    if (rank.nextRow()) return static_cast<int>(rank.integerColumn(0));
    if (rank.failed()) return std::nullopt;
    // An unknown name yields no row and ranks 0, distinct from nullopt for a failed read.
    return 0;
}

}  // namespace ranking
