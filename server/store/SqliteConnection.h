// One SQLite connection with its prepared statements.
//
// SQL text given here is always a fixed string of the server's own; request values
// only ever reach SQLite through bound parameters (Query::bind).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ranking {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

class SqliteConnection {
public:
    // Opens (creating if needed) the database file; nothing on failure, with the
    // reason in `error`.
    static std::unique_ptr<SqliteConnection> open(const std::string& path, std::string& error);

    // Runs fixed SQL without parameters (schema, pragmas, transactions).
    bool execute(const char* sql);
    // The prepared form of fixed SQL, prepared once per connection; null on failure.
    sqlite3_stmt* statement(const char* sql);
    // Rows changed by the last write.
    std::int64_t changes() const;
    std::string lastError() const;

    // The write-ahead log folded back into the file as far as it can be without waiting
    // for anyone (SQLite's passive checkpoint): the frames the log holds, and how many of
    // them are in the file now. Nothing when it failed or another fold was running.
    struct LogFold {
        int logFrames = 0;
        int folded = 0;
    };
    std::optional<LogFold> foldLog();
    // `afterCommit` runs on the committing thread after each commit of this connection,
    // with the frames the log holds then. It takes the place of SQLite's own automatic
    // fold, which then never runs on this connection. Null stops it.
    void afterEachCommit(std::function<void(int logFrames)> afterCommit);

    // Takes an open connection (use open()).
    explicit SqliteConnection(std::unique_ptr<sqlite3, SqliteCloser> db);

private:
    std::unique_ptr<sqlite3, SqliteCloser> db_;
    std::function<void(int logFrames)> afterCommit_;
    // Declared after db_ so the statements are finalised before the connection closes.
    std::map<std::string, std::unique_ptr<sqlite3_stmt, StatementFinalizer>> statements_;
};

// One use of a prepared statement: binds, steps, reads columns, and resets the
// statement (clearing its bindings) when it goes out of scope.
class Query {
public:
    explicit Query(sqlite3_stmt* statement);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int index, const std::string& text);
    Query& bind(int index, std::int64_t value);
    // True while the statement exists and every bind succeeded.
    bool ok() const { return ok_; }

    // Advances to the next row: true for a row, false when done or failed (see failed()).
    bool nextRow();
    // Runs a statement that returns no rows; true on success.
    bool run();
    bool failed() const { return failed_; }

    std::int64_t integerColumn(int column) const;
    std::string textColumn(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* statement_;
    bool ok_;
    bool failed_ = false;
};

}  // namespace ranking
