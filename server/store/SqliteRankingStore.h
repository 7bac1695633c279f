// The ranking in one SQLite file, with the board order kept in memory.
//
// WAL mode with synchronous=FULL: a write returns (or is answered) only after its commit
// reached the disk, so a server killed at any moment restarts with every answered write.
// Writes that arrive together share one transaction and one sync (WriteQueue.h). The list
// and every rank are read from an in-memory index (RankIndex.h), built from the file at
// start and updated after each commit; one process owns the file (a lock next to it),
// so the index never falls behind it.
#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/limits/MemoryBuckets.h"
#include "server/store/FileLock.h"
#include "server/store/LogFolder.h"
#include "server/store/RankIndex.h"
#include "server/store/RankingStore.h"
#include "server/store/SqliteConnection.h"
#include "server/store/WriteQueue.h"

namespace ranking {

// Microseconds since the epoch; the wall clock unless a test sets its own.
using MicrosecondClock = std::function<std::int64_t()>;
std::int64_t systemMicroseconds();

class SqliteRankingStore final : public RankingStore {
public:
    // Opens or creates the database file and its table and loads the board; nothing on
    // failure (the file is held by another server, or unusable), with the reason in `error`.
    static std::unique_ptr<SqliteRankingStore> open(const std::string& path, std::string& error,
                                                    MicrosecondClock clock = systemMicroseconds);

    using RankingStore::registerName;
    RegisterResult registerName(const std::string& name, const std::string& keyHash) override;
    SubmitResult submitScore(const std::string& name, std::int64_t score) override;
    ProvenResult submitProvenScore(const ProvenScore& proven) override;
    std::optional<std::int64_t> takeRequestToken(const std::string& bucket, int perMinute) override;
    std::optional<std::vector<RankedPlayer>> topScores(int limit) override;
    std::optional<int> rankOf(const std::string& name) override;
    std::optional<Standings> standings(int limit, const std::string& name) override;
    // Reads and flood buckets come from memory, writes go to the group commit: no start
    // call waits, from any thread.
    StartCalls startCallsHere() const override { return StartCalls::AnyThread; }
    void startRegistration(const std::string& name, const std::string& keyHash, Registered answer) override;
    void startSubmission(const std::string& name, std::int64_t score, Submitted answer) override;
    void startProvenSubmission(const ProvenScore& proven, ProvenSubmitted answer) override;
    ModerationResult removeName(const std::string& name) override;
    ModerationResult renameName(const std::string& name, const std::string& newName) override;
    bool answersRead() override;
    std::optional<std::int64_t> playerCount() override;
    ModerationResult banPattern(const std::string& pattern) override;
    std::optional<std::vector<std::string>> bannedPatterns() override;
    std::optional<std::string> backupTo(const std::string& file) override;

    // The file that keeps a second server off this database.
    static std::string lockPathFor(const std::string& databasePath) { return databasePath + ".lock"; }

    // Use open().
    SqliteRankingStore(std::unique_ptr<FileLock> lock, std::unique_ptr<SqliteConnection> writer,
                       MicrosecondClock clock);

private:
    // What a registration or an upload comes to when memory alone can tell (a name
    // held without a key to compare, an unknown name, a score not above the best);
    // nothing when only the write itself can.
    std::optional<RegisterResult> registrationKnownAtOnce(const std::string& name, const std::string& keyHash);
    std::optional<SubmitResult> submissionKnownAtOnce(const std::string& name, std::int64_t score);
    // Whether the board holds the name now.
    bool holdsName(const std::string& name);
    // The time a score is reached, in microseconds since the epoch, made strictly
    // increasing so two players can never tie on it, even when the clock stands still
    // or is set back. Called inside a commit only.
    std::int64_t nextStamp();
    // Reads every player of the file into `board`, and the latest reach time; false on
    // failure. Inside a commit (or before any write came).
    bool loadBoard(RankIndex& board);
    bool loadBans();
    // A moderation or a probe through the write queue: its result.
    ModerationResult moderate(PendingWrite::Kind kind, const std::string& name = {},
                              const std::string& newName = {});
    void commitBatch(const std::vector<PendingWrite*>& batch);
    // Applies a committed batch to the board; on the answer thread.
    void publishBatch(const std::vector<PendingWrite*>& batch);
    bool applyWrite(PendingWrite& write);
    bool applyModeration(PendingWrite& write);
    bool applyRegistration(PendingWrite& write);
    bool applyRaise(PendingWrite& write);
    bool applyProven(PendingWrite& write);
    // Used ticket ids past their ticket's lifetime prove nothing any more: dropped at
    // start and then about once an hour, inside a batch's transaction.
    bool forgetExpiredTickets();
    void failBatch(const std::vector<PendingWrite*>& batch);

    std::unique_ptr<FileLock> lock_;
    std::unique_ptr<SqliteConnection> writer_;  // used inside a commit only, by the commit thread
    // Declared after the writer: it stops before the writer closes (the last connection,
    // which folds what is left and removes the log).
    std::unique_ptr<LogFolder> folder_;
    std::int64_t lastStamp_ = 0;
    std::int64_t nextTicketCleanupUs_ = 0;
    MicrosecondClock clock_;

    std::string path_;
    std::mutex bansMutex_;
    std::vector<std::string> bans_;

    mutable std::shared_mutex indexMutex_;
    RankIndex index_;

    MemoryBuckets buckets_;  // one server owns the file, so it sees every request

    WriteQueue writes_;
};

}  // namespace ranking
