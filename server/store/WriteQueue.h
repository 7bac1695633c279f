// Group commit: writes that arrive while a commit is syncing wait together and are then
// committed together, in one transaction with one sync. Each write is answered only
// once its own write's commit is on disk (or failed).
//
// Writes are handed in without waiting (submit): the connection's socket thread goes on
// serving the others, and its write is answered through the write's `committed`. One
// commit thread takes everything waiting (up to kMaxBatch) as one batch and commits it,
// while the next batch gathers; an answer thread then publishes the batch (what readers
// in memory learn of it) and tells its writers (and lets their writes go), so the next
// commit starts as soon as the last one is on disk.
// Each thread is woken only when it sleeps (Handoff.h): under a crowd a batch costs one
// wake-up or none, however many writers it holds. A caller that can block (the
// operator's desk, tests) uses write().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store/Handoff.h"
#include "server/store/RankIndex.h"
#include "server/store/RankingStore.h"

namespace ranking {

struct PendingWrite {
    // Probe: a read through the commit, for the health check. Ban: a name pattern
    // (in `name`) refused from now on.
    enum class Kind { Register, Raise, Remove, Rename, Probe, Ban, Proven };
    Kind kind = Kind::Register;
    std::string name;
    std::string newName;  // for a rename
    std::int64_t score = 0;
    std::string keyHash;                 // registrations and proven scores
    std::string ticketId;                // proven scores
    std::int64_t ticketExpiresAtMs = 0;  // proven scores
    // Filled in by the commit:
    RegisterResult registered = RegisterResult::StoreError;
    SubmitResult submitted = SubmitResult::StoreError;
    ModerationResult moderated = ModerationResult::StoreError;  // a remove, a rename, a probe
    ProvenResult proven = ProvenResult::StoreError;
    std::int64_t reachedAt = 0;  // when a registration or raise took effect
    // A remove or rename that was done: the board read again from the file after its
    // commit, for the publisher to put in place (none when the read failed).
    std::shared_ptr<RankIndex> freshBoard;
    // Told the results on the answer thread, once the batch is on disk (and published)
    // or failed.
    std::function<void(const PendingWrite& write)> committed;
};

class WriteQueue {
public:
    // Commits one batch, in order, and fills in each write's result. Called by the
    // commit thread alone; the writes' `committed` are told after it returns.
    using CommitBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;
    // Makes one committed batch known (to a board in memory, say), on the answer thread,
    // batches in the order they were committed, each before its writers are told.
    using PublishBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;
    // A batch holds what waits, but no more than this: a commit that has waited for a
    // long sync answers its writers without also holding every write since.
    static constexpr std::size_t kMaxBatch = 4096;

    explicit WriteQueue(CommitBatch commit, PublishBatch publish = nullptr);
    // Commits and answers what still waits, then stops its threads.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Hands in a write without waiting; safe from many threads at once.
    void submit(std::unique_ptr<PendingWrite> write);
    // Blocks until the write's batch is committed, with the results in `write`.
    void write(PendingWrite& write);

private:
    using Batch = std::vector<std::unique_ptr<PendingWrite>>;
    // The writes of `batch`, as the commit and the publisher are handed them.
    static const std::vector<PendingWrite*>& viewOf(const Batch& batch, std::vector<PendingWrite*>& view);
    void commitAll();
    void answerAll();

    CommitBatch commit_;
    PublishBatch publish_;
    Handoff<std::unique_ptr<PendingWrite>> waiting_;  // the batch being gathered
    Handoff<Batch> committed_;                        // batches on disk, to be answered
    // Last: they start once the rest is ready.
    std::thread committer_;
    std::thread answerer_;
};

}  // namespace ranking
