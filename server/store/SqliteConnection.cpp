/*
 * Wraps SQLite's C handles so that connections close and statements finalise themselves, and
 * reports failures through return values. A connection caches each statement by its SQL text; a
 * Query borrows one, binds, steps and reads it, then resets it for the next use. The connection
 * must outlive its queries, and one SQL text can serve only one live Query at a time.
 */
#include "server/store/SqliteConnection.h"

#include <sqlite3.h>

namespace ranking {

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteConnection::SqliteConnection(std::unique_ptr<sqlite3, SqliteCloser> db) : db_(std::move(db)) {}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string& path, std::string& error) {
    sqlite3* raw = nullptr;
    // Each connection is used by one thread at a time (under a lock or leased), so the
    // connection's own mutex is not needed.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return nullptr;
    }
    // Later failures then carry the detailed code, not just the general class.
    sqlite3_extended_result_codes(raw, 1);
    return std::make_unique<SqliteConnection>(std::move(db));
}

bool SqliteConnection::execute(const char* sql) {
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The connection keeps ownership, so callers must not finalise the result. A failed preparation is
// not cached and is tried again on the next call.
sqlite3_stmt* SqliteConnection::statement(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second.get();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    statements_.emplace(sql, std::unique_ptr<sqlite3_stmt, StatementFinalizer>(raw));
    return raw;
}

// Statements other than INSERT, UPDATE and DELETE leave this count as it was, so read it straight
// after the write.
std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_.get()); }

std::string SqliteConnection::lastError() const { return sqlite3_errmsg(db_.get()); }

std::optional<SqliteConnection::LogFold> SqliteConnection::foldLog() {
    LogFold fold;
    if (sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &fold.logFrames, &fold.folded) !=
        SQLITE_OK) {
        return std::nullopt;
    }
    return fold;
}

void SqliteConnection::afterEachCommit(std::function<void(int logFrames)> afterCommit) {
    afterCommit_ = std::move(afterCommit);
    if (!afterCommit_) {
        // Removing the hook does not bring SQLite's automatic fold back, because that works
        // through the same hook.
        sqlite3_wal_hook(db_.get(), nullptr, nullptr);
        return;
    }
    sqlite3_wal_hook(
        db_.get(),
        [](void* self, sqlite3*, const char*, int logFrames) {
            static_cast<SqliteConnection*>(self)->afterCommit_(logFrames);
            // Any other value would reach the committing caller as an error although the commit
            // has happened. The hook holds `this`, so the connection object must stay at its
            // address.
            return SQLITE_OK;
        },
        this);
}

Query::Query(sqlite3_stmt* statement) : statement_(statement), ok_(statement != nullptr) {}

Query::~Query() {
    if (!statement_) return;
    // The reset ends the statement's hold on its read or write; it keeps the bindings, so they are
    // cleared separately.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Query& Query::bind(int index, const std::string& text) {
    if (ok_) {
        // Indexes start at 1. SQLite copies the text, so a temporary may be passed, and after one
        // failed bind the later ones are skipped.
        ok_ = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
    }
    return *this;
}

Query& Query::bind(int index, std::int64_t value) {
    if (ok_) ok_ = sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
    return *this;
}

bool Query::nextRow() {
    if (!ok_) {
        // A failed bind surfaces here, so callers can chain binds and check once. After a false
        // result do not step again: SQLite would restart the statement.
        failed_ = true;
        return false;
    }
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool Query::run() {
    while (nextRow()) {
    }
    return !failed_;
}

std::int64_t Query::integerColumn(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Query::textColumn(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    // The size is asked for after the text, because fetching the text may convert the value. NULL
    // comes back as an empty string; isNull tells the two apart.
    int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

bool Query::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace ranking
