#include "server/store/SqliteRankingStore.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "server/admin/ServerMetrics.h"
#include "server/store/SqliteBackup.h"
#include "server/store/SqliteWriterSettings.h"

namespace ranking {

namespace {

// reached_at: when the best score was first reached (microseconds since the epoch,
// unique across the table). The board order lives in memory (RankIndex.h); an index on
// it in the file would only double the cost of every raise, so files that still have
// the one earlier servers made lose it.
//
// The tables keyed by name keep their rows in the order of the name itself (WITHOUT
// ROWID): a raise finds its row in one tree instead of two, and a registration writes
// one page instead of a row and a separate index entry.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players ("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  score INTEGER NOT NULL DEFAULT 0,"
    "  reached_at INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS banned_names (pattern TEXT PRIMARY KEY NOT NULL);"
    "DROP INDEX IF EXISTS players_by_rank;"
    // The hash of each name's key (names registered before keys have none yet), and
    // the ticket ids proven scores used, with the name each proved.
    "CREATE TABLE IF NOT EXISTS name_keys ("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  key_hash TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS used_tickets ("
    "  id TEXT PRIMARY KEY NOT NULL,"
    "  name TEXT NOT NULL,"
    "  expires_at INTEGER NOT NULL);";

// Files of earlier servers keep these tables with a row id beside the name: each moves
// once, whole, into a table the schema above makes anew, inside one transaction (a
// failure leaves the file as it was).
struct TableMove {
    const char* table;
    const char* columns;
};
constexpr TableMove kTablesKeyedByName[] = {{"players", "name, score, reached_at"}, {"name_keys", "name, key_hash"}};
constexpr const char* kTableSql = "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1";

constexpr const char* kInsertPlayer =
    "INSERT INTO players (name, score, reached_at) VALUES (?1, 0, ?2) ON CONFLICT (name) DO NOTHING";
constexpr const char* kRaiseScore =
    "UPDATE players SET score = ?2, reached_at = ?3 WHERE name = ?1 AND score < ?2";
constexpr const char* kFindPlayer = "SELECT 1 FROM players WHERE name = ?1";
constexpr const char* kFindKey = "SELECT key_hash FROM name_keys WHERE name = ?1";
constexpr const char* kFindPlayerAndKey =
    "SELECT p.score, k.key_hash FROM players p LEFT JOIN name_keys k ON k.name = p.name WHERE p.name = ?1";
// A key row that a removed player left (servers before the desk dropped keys) belongs
// to nobody: the new owner's key replaces it, or it goes when the new owner has none.
constexpr const char* kKeepKey = "INSERT OR REPLACE INTO name_keys (name, key_hash) VALUES (?1, ?2)";
constexpr const char* kUseTicket =
    "INSERT INTO used_tickets (id, name, expires_at) VALUES (?1, ?2, ?3) ON CONFLICT (id) DO NOTHING";
constexpr const char* kForgetExpiredTickets = "DELETE FROM used_tickets WHERE expires_at < ?1";
constexpr std::int64_t kTicketCleanupIntervalUs = 3600LL * 1000 * 1000;
constexpr const char* kAllPlayers = "SELECT name, score, reached_at FROM players";
constexpr const char* kCountPlayers = "SELECT COUNT(*) FROM players";
constexpr const char* kAddBan = "INSERT INTO banned_names (pattern) VALUES (?1) ON CONFLICT (pattern) DO NOTHING";
constexpr const char* kAllBans = "SELECT pattern FROM banned_names";
constexpr const char* kRemovePlayer = "DELETE FROM players WHERE name = ?1";
constexpr const char* kRenamePlayer = "UPDATE players SET name = ?2 WHERE name = ?1";
// A removed name is free for a new player with a key of their own; a renamed player
// keeps theirs under the new name (after any key a removed holder of that name left).
constexpr const char* kForgetKey = "DELETE FROM name_keys WHERE name = ?1";
constexpr const char* kMoveKey = "UPDATE name_keys SET name = ?2 WHERE name = ?1";

// A batch's own statements, kept prepared like the writes in it: a batch costs no
// statement compiled anew.
constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

bool runKept(SqliteConnection& connection, const char* sql) { return Query(connection.statement(sql)).run(); }

constexpr int kBusyTimeoutMs = 5000;

// Settings the writer needs before the file's first write: wait for a busy file instead
// of failing at once, and the page size a new file is made with (SqliteWriterSettings.h).
bool configureConnection(SqliteConnection& connection) {
    std::string busyTimeout = "PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs);
    return connection.execute(busyTimeout.c_str()) && connection.execute(kNewFilePragmas);
}

// The writer's own settings, once the file is in WAL mode.
bool applyWriterSettings(SqliteConnection& connection) { return connection.execute(kWriterPragmas); }

// The page size the file was made with; 0 when it cannot be read.
long long pageSizeOf(SqliteConnection& connection) {
    Query pageSize(connection.statement("PRAGMA page_size"));
    return pageSize.nextRow() ? pageSize.integerColumn(0) : 0;
}

// The folder's own connection to the file; its folds sync the file before the log is
// reused, as the writer's commits do.
std::unique_ptr<LogFolder> startFolder(const std::string& path, long long pageSize, std::string& error) {
    auto connection = SqliteConnection::open(path, error);
    if (!connection) return nullptr;
    if (!connection->execute("PRAGMA synchronous = FULL")) {
        error = connection->lastError();
        return nullptr;
    }
    return std::make_unique<LogFolder>(std::move(connection), logFoldSizes(pageSize));
}

// The journal mode is kept in the file; the pragma answers the mode now in force,
// which stays "delete" where WAL is impossible (we refuse to run without it).
bool switchToWal(SqliteConnection& connection) {
    Query mode(connection.statement("PRAGMA journal_mode = WAL"));
    return mode.nextRow() && mode.textColumn(0) == "wal";
}

// Whether `table` still has a row id; false when it has none or cannot be read.
bool keepsRowIds(SqliteConnection& connection, const char* table, bool& failed) {
    Query schema(connection.statement(kTableSql));
    if (!schema.bind(1, std::string(table)).ok()) {
        failed = true;
        return false;
    }
    if (!schema.nextRow()) {
        failed = schema.failed();
        return false;
    }
    return schema.textColumn(0).find("WITHOUT ROWID") == std::string::npos;
}

bool moveTablesKeyedByName(SqliteConnection& connection) {
    for (const TableMove& move : kTablesKeyedByName) {
        bool failed = false;
        if (!keepsRowIds(connection, move.table, failed)) {
            if (failed) return false;
            continue;
        }
        std::string table = move.table;
        std::string columns = move.columns;
        std::string earlier = table + "_with_row_ids";
        std::string moveSql = "ALTER TABLE " + table + " RENAME TO " + earlier + ";" + kSchema + "INSERT INTO " +
                              table + " (" + columns + ") SELECT " + columns + " FROM " + earlier + ";" +
                              "DROP TABLE " + earlier + ";";
        if (!runKept(connection, kBegin)) return false;
        if (!connection.execute(moveSql.c_str()) || !runKept(connection, kCommit)) {
            runKept(connection, kRollback);
            return false;
        }
    }
    return true;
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
    if (!configureConnection(*writer) || !switchToWal(*writer) || !applyWriterSettings(*writer) ||
        !writer->execute(kSchema) || !moveTablesKeyedByName(*writer)) {
        error = writer->lastError();
        return nullptr;
    }
    auto folder = startFolder(path, pageSizeOf(*writer), error);
    if (!folder) return nullptr;
    folder->watch(*writer);
    auto store = std::make_unique<SqliteRankingStore>(std::move(lock), std::move(writer), std::move(clock));
    store->folder_ = std::move(folder);
    // No reader exists yet: the board is filled in place.
    store->path_ = path;
    if (!store->loadBoard(store->index_) || !store->loadBans()) {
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
      writes_([this](const std::vector<PendingWrite*>& batch) { commitBatch(batch); },
              [this](const std::vector<PendingWrite*>& batch) { publishBatch(batch); }) {}

bool SqliteRankingStore::loadBoard(RankIndex& board) {
    {
        Query count(writer_->statement(kCountPlayers));
        if (!count.nextRow()) return false;
        board.reserve(static_cast<std::size_t>(count.integerColumn(0)));
    }
    Query all(writer_->statement(kAllPlayers));
    while (all.nextRow()) {
        std::int64_t reachedAt = all.integerColumn(2);
        board.add(all.textColumn(0), all.integerColumn(1), reachedAt);
        lastStamp_ = std::max(lastStamp_, reachedAt);
    }
    if (all.failed()) return false;
    board.build();
    return true;
}

std::int64_t SqliteRankingStore::nextStamp() {
    lastStamp_ = std::max(clock_(), lastStamp_ + 1);
    return lastStamp_;
}

// A name the board holds is taken, and a score not above the best changes nothing:
// both are answered from memory, without waiting for a commit.
// A taken name with a key sent must be compared with its stored key, in the file.
std::optional<RegisterResult> SqliteRankingStore::registrationKnownAtOnce(const std::string& name,
                                                                          const std::string& keyHash) {
    if (!keyHash.empty()) return std::nullopt;
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    if (index_.scoreOf(name)) return RegisterResult::NameTaken;
    return std::nullopt;
}

std::optional<SubmitResult> SqliteRankingStore::submissionKnownAtOnce(const std::string& name, std::int64_t score) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    std::optional<std::int64_t> best = index_.scoreOf(name);
    if (!best) return SubmitResult::UnknownName;
    if (*best >= score) return SubmitResult::Kept;
    return std::nullopt;
}

namespace {

// The game's writes as the queue takes them, one builder for the waiting and the
// non-waiting form of each.
PendingWrite registrationWrite(const std::string& name, const std::string& keyHash) {
    PendingWrite write;
    write.kind = PendingWrite::Kind::Register;
    write.name = name;
    write.keyHash = keyHash;
    return write;
}

PendingWrite raiseWrite(const std::string& name, std::int64_t score) {
    PendingWrite write;
    write.kind = PendingWrite::Kind::Raise;
    write.name = name;
    write.score = score;
    return write;
}

PendingWrite provenWrite(const ProvenScore& proven) {
    PendingWrite write;
    write.kind = PendingWrite::Kind::Proven;
    write.name = proven.name;
    write.score = proven.score;
    write.keyHash = proven.keyHash;
    write.ticketId = proven.ticketId;
    write.ticketExpiresAtMs = proven.ticketExpiresAtMs;
    return write;
}

// Hands `write` to the queue without waiting; `answer` is told the write's `result`
// once its batch is on disk (or failed).
template <class Result, class Answer>
void submitTelling(WriteQueue& queue, PendingWrite write, Result PendingWrite::*result, Answer answer) {
    auto queued = std::make_unique<PendingWrite>(std::move(write));
    queued->committed = [result, answer = std::move(answer)](const PendingWrite& done) { answer(done.*result); };
    queue.submit(std::move(queued));
}

}  // namespace

RegisterResult SqliteRankingStore::registerName(const std::string& name, const std::string& keyHash) {
    if (auto known = registrationKnownAtOnce(name, keyHash)) return *known;
    PendingWrite write = registrationWrite(name, keyHash);
    writes_.write(write);
    return write.registered;
}

SubmitResult SqliteRankingStore::submitScore(const std::string& name, std::int64_t score) {
    if (auto known = submissionKnownAtOnce(name, score)) return *known;
    PendingWrite write = raiseWrite(name, score);
    writes_.write(write);
    return write.submitted;
}

void SqliteRankingStore::startRegistration(const std::string& name, const std::string& keyHash, Registered answer) {
    if (auto known = registrationKnownAtOnce(name, keyHash)) return answer(*known);
    submitTelling(writes_, registrationWrite(name, keyHash), &PendingWrite::registered, std::move(answer));
}

void SqliteRankingStore::startSubmission(const std::string& name, std::int64_t score, Submitted answer) {
    if (auto known = submissionKnownAtOnce(name, score)) return answer(*known);
    submitTelling(writes_, raiseWrite(name, score), &PendingWrite::submitted, std::move(answer));
}

ModerationResult SqliteRankingStore::moderate(PendingWrite::Kind kind, const std::string& name,
                                              const std::string& newName) {
    PendingWrite write;
    write.kind = kind;
    write.name = name;
    write.newName = newName;
    writes_.write(write);
    return write.moderated;
}

ModerationResult SqliteRankingStore::removeName(const std::string& name) {
    return moderate(PendingWrite::Kind::Remove, name);
}

ModerationResult SqliteRankingStore::renameName(const std::string& name, const std::string& newName) {
    return moderate(PendingWrite::Kind::Rename, name, newName);
}

// Through a commit and the file: a stuck sync or a broken file shows here,
// where the board in memory would still answer.
bool SqliteRankingStore::answersRead() {
    return moderate(PendingWrite::Kind::Probe) == ModerationResult::Done;
}

bool SqliteRankingStore::loadBans() {
    Query all(writer_->statement(kAllBans));
    std::vector<std::string> bans;
    while (all.nextRow()) bans.push_back(all.textColumn(0));
    if (all.failed()) return false;
    std::lock_guard<std::mutex> lock(bansMutex_);
    bans_ = std::move(bans);
    return true;
}

ModerationResult SqliteRankingStore::banPattern(const std::string& pattern) {
    ModerationResult result = moderate(PendingWrite::Kind::Ban, pattern);
    if (result == ModerationResult::Done) {
        std::lock_guard<std::mutex> lock(bansMutex_);
        if (std::find(bans_.begin(), bans_.end(), pattern) == bans_.end()) bans_.push_back(pattern);
    }
    return result;
}

std::optional<std::vector<std::string>> SqliteRankingStore::bannedPatterns() {
    std::lock_guard<std::mutex> lock(bansMutex_);
    return bans_;
}

std::optional<std::string> SqliteRankingStore::backupTo(const std::string& file) {
    return backupSqliteFile(path_, file);
}

std::optional<std::int64_t> SqliteRankingStore::playerCount() {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return static_cast<std::int64_t>(index_.size());
}

// Always through the commit: even a score that raises nothing uses up its ticket.
bool SqliteRankingStore::holdsName(const std::string& name) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return index_.scoreOf(name).has_value();
}

ProvenResult SqliteRankingStore::submitProvenScore(const ProvenScore& proven) {
    if (!holdsName(proven.name)) return ProvenResult::UnknownName;
    PendingWrite write = provenWrite(proven);
    writes_.write(write);
    return write.proven;
}

void SqliteRankingStore::startProvenSubmission(const ProvenScore& proven, ProvenSubmitted answer) {
    if (!holdsName(proven.name)) return answer(ProvenResult::UnknownName);
    submitTelling(writes_, provenWrite(proven), &PendingWrite::proven, std::move(answer));
}

std::optional<std::int64_t> SqliteRankingStore::takeRequestToken(const std::string& bucket, int perMinute) {
    return buckets_.take(bucket, perMinute, steadyMilliseconds());
}

std::optional<std::vector<RankedPlayer>> SqliteRankingStore::topScores(int limit) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return index_.top(limit);
}

std::optional<int> SqliteRankingStore::rankOf(const std::string& name) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return index_.rankOf(name);
}

// Both under one look at the board: the rank belongs to the list it comes with.
std::optional<Standings> SqliteRankingStore::standings(int limit, const std::string& name) {
    std::shared_lock<std::shared_mutex> lock(indexMutex_);
    return Standings{index_.top(limit), index_.rankOf(name)};
}

namespace {

// The last write of a committed batch that took a name off the board or renamed one;
// null when none did.
PendingWrite* lastNameMove(const std::vector<PendingWrite*>& batch) {
    auto found = std::find_if(batch.rbegin(), batch.rend(), [](const PendingWrite* write) {
        return (write->kind == PendingWrite::Kind::Remove || write->kind == PendingWrite::Kind::Rename) &&
               write->moderated == ModerationResult::Done;
    });
    return found == batch.rend() ? nullptr : *found;
}

}  // namespace

// One transaction for the whole batch. The board learns of it later, on the answer
// thread (publishBatch), once the commit and its sync succeeded and before any of its
// writers is answered: the commit thread goes straight on to the next batch.
void SqliteRankingStore::commitBatch(const std::vector<PendingWrite*>& batch) {
    if (!runKept(*writer_, kBegin)) return failBatch(batch);
    if (!forgetExpiredTickets()) {
        runKept(*writer_, kRollback);
        return failBatch(batch);
    }
    for (PendingWrite* write : batch) {
        if (!applyWrite(*write)) {
            runKept(*writer_, kRollback);
            return failBatch(batch);
        }
    }
    auto syncStarted = std::chrono::steady_clock::now();
    if (!runKept(*writer_, kCommit)) {
        runKept(*writer_, kRollback);
        return failBatch(batch);
    }
    countCommit(batch.size(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - syncStarted).count());
    // A name taken off or renamed is rare: the board is read again from the file, which
    // the commit just made hold every write of this batch and of all before it, and
    // travels to the publisher on the batch's last such write. Should the read fail,
    // the committed writes still count and the board goes on from the old one (a
    // removed name then stays on it until the next restart or moderation).
    if (PendingWrite* move = lastNameMove(batch)) {
        move->freshBoard = std::make_shared<RankIndex>();
        if (!loadBoard(*move->freshBoard)) move->freshBoard.reset();
    }
}

// Readers keep the old board until the batch is applied whole. Batches come in the
// order they were committed, so a board read again after a moderation already holds
// every batch before it, and the batches after it go on from there.
void SqliteRankingStore::publishBatch(const std::vector<PendingWrite*>& batch) {
    PendingWrite* move = lastNameMove(batch);
    std::unique_lock<std::shared_mutex> lock(indexMutex_);
    if (move && move->freshBoard) {
        index_ = std::move(*move->freshBoard);
        move->freshBoard.reset();
        return;
    }
    for (const PendingWrite* write : batch) {
        if (write->registered == RegisterResult::Registered) index_.place(write->name, 0, write->reachedAt);
        if (write->submitted == SubmitResult::Raised || write->proven == ProvenResult::Raised) {
            index_.place(write->name, write->score, write->reachedAt);
        }
    }
}

// A remove, a rename or a probe, inside the batch's transaction; false when the
// database failed.
bool SqliteRankingStore::applyModeration(PendingWrite& write) {
    if (write.kind == PendingWrite::Kind::Ban) {
        Query ban(writer_->statement(kAddBan));
        if (!ban.bind(1, write.name).run()) return false;
        write.moderated = ModerationResult::Done;
        return true;
    }
    if (write.kind == PendingWrite::Kind::Probe) {
        Query count(writer_->statement(kCountPlayers));
        if (!count.nextRow()) return false;
        write.moderated = ModerationResult::Done;
        return true;
    }
    if (write.kind == PendingWrite::Kind::Rename) {
        Query taken(writer_->statement(kFindPlayer));
        if (!taken.bind(1, write.newName).ok()) return false;
        bool exists = taken.nextRow();
        if (taken.failed()) return false;
        if (exists) {
            write.moderated = ModerationResult::NameTaken;
            return true;
        }
    }
    const bool removing = write.kind == PendingWrite::Kind::Remove;
    {
        Query change(writer_->statement(removing ? kRemovePlayer : kRenamePlayer));
        change.bind(1, write.name);
        if (!removing) change.bind(2, write.newName);
        if (!change.run()) return false;
    }
    if (writer_->changes() != 1) {
        write.moderated = ModerationResult::UnknownName;
        return true;
    }
    write.moderated = ModerationResult::Done;
    Query forget(writer_->statement(kForgetKey));
    if (!forget.bind(1, removing ? write.name : write.newName).run()) return false;
    if (removing) return true;
    Query move(writer_->statement(kMoveKey));
    return move.bind(1, write.name).bind(2, write.newName).run();
}

// Runs one write inside the batch's transaction; false when the database failed.
bool SqliteRankingStore::applyWrite(PendingWrite& write) {
    switch (write.kind) {
        case PendingWrite::Kind::Register: write.reachedAt = nextStamp(); return applyRegistration(write);
        case PendingWrite::Kind::Raise: write.reachedAt = nextStamp(); return applyRaise(write);
        case PendingWrite::Kind::Proven: write.reachedAt = nextStamp(); return applyProven(write);
        default: return applyModeration(write);
    }
}

bool SqliteRankingStore::applyRegistration(PendingWrite& write) {
    {
        Query insert(writer_->statement(kInsertPlayer));
        if (!insert.bind(1, write.name).bind(2, write.reachedAt).run()) return false;
    }
    if (writer_->changes() == 1) {
        write.registered = RegisterResult::Registered;
        if (write.keyHash.empty()) {
            Query forget(writer_->statement(kForgetKey));
            return forget.bind(1, write.name).run();
        }
        Query keep(writer_->statement(kKeepKey));
        return keep.bind(1, write.name).bind(2, write.keyHash).run();
    }
    write.registered = RegisterResult::NameTaken;
    if (write.keyHash.empty()) return true;
    Query key(writer_->statement(kFindKey));
    if (!key.bind(1, write.name).ok()) return false;
    bool found = key.nextRow();
    if (key.failed()) return false;
    if (found && key.textColumn(0) == write.keyHash) write.registered = RegisterResult::Registered;
    return true;
}

bool SqliteRankingStore::applyRaise(PendingWrite& write) {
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

// The name and its key are checked before the ticket is taken, and the ticket is
// taken before anything else is written: a refused upload leaves no trace.
bool SqliteRankingStore::applyProven(PendingWrite& write) {
    std::optional<std::string> storedKey;
    {
        Query player(writer_->statement(kFindPlayerAndKey));
        if (!player.bind(1, write.name).ok()) return false;
        bool found = player.nextRow();
        if (player.failed()) return false;
        if (!found) {
            write.proven = ProvenResult::UnknownName;
            return true;
        }
        if (!player.isNull(1)) storedKey = player.textColumn(1);
    }
    if (storedKey && *storedKey != write.keyHash) {
        write.proven = ProvenResult::WrongKey;
        return true;
    }
    {
        Query use(writer_->statement(kUseTicket));
        if (!use.bind(1, write.ticketId).bind(2, write.name).bind(3, write.ticketExpiresAtMs).run()) return false;
    }
    if (writer_->changes() != 1) {
        write.proven = ProvenResult::TicketUsed;
        return true;
    }
    if (!storedKey && !write.keyHash.empty()) {
        Query keep(writer_->statement(kKeepKey));
        if (!keep.bind(1, write.name).bind(2, write.keyHash).run()) return false;
    }
    {
        Query raise(writer_->statement(kRaiseScore));
        if (!raise.bind(1, write.name).bind(2, write.score).bind(3, write.reachedAt).run()) return false;
    }
    write.proven = writer_->changes() == 1 ? ProvenResult::Raised : ProvenResult::Kept;
    return true;
}

bool SqliteRankingStore::forgetExpiredTickets() {
    std::int64_t now = clock_();
    if (now < nextTicketCleanupUs_) return true;
    nextTicketCleanupUs_ = now + kTicketCleanupIntervalUs;
    Query forget(writer_->statement(kForgetExpiredTickets));
    return forget.bind(1, now / 1000).run();
}

void SqliteRankingStore::failBatch(const std::vector<PendingWrite*>& batch) {
    for (PendingWrite* write : batch) {
        write->registered = RegisterResult::StoreError;
        write->submitted = SubmitResult::StoreError;
        write->moderated = ModerationResult::StoreError;
        write->proven = ProvenResult::StoreError;
    }
}

}  // namespace ranking
