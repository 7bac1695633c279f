// Group commit: writes that arrive while a commit is syncing wait together and are then
// committed together, in one transaction with one sync. Each write is answered only
// once its own write's commit is on disk (or failed).
//
// Writes are handed in without waiting (submit): the connection's socket thread goes on
// serving the others, and its write is answered through the write's `committed`. One
// commit thread takes everything waiting (up to kMaxBatch) as one batch, commits it,
// and answers its writes; meanwhile the next batch gathers. It is woken only when it
// sleeps, so under a crowd a batch costs one wake-up or none, however many writers it
// holds. A caller that can block (the operator's desk, tests) uses write().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    // Told the results on the commit thread, once the batch is on disk or failed.
    std::function<void(const PendingWrite& write)> committed;
};

class WriteQueue {
public:
    // Commits one batch, in order, and fills in each write's result. Called by the
    // commit thread alone.
    using CommitBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;
    // A batch holds what waits, but no more than this: a commit that has waited for a
    // long sync answers its writers without also holding every write since.
    static constexpr std::size_t kMaxBatch = 4096;

    explicit WriteQueue(CommitBatch commit);
    // Commits what still waits, then stops the commit thread.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Hands in a write without waiting; safe from many threads at once.
    void submit(std::unique_ptr<PendingWrite> write);
    // Blocks until the write's batch is committed, with the results in `write`.
    void write(PendingWrite& write);

private:
    void run();
    std::vector<std::unique_ptr<PendingWrite>> nextBatch(std::unique_lock<std::mutex>& lock);
    void commitAndAnswer(std::vector<std::unique_ptr<PendingWrite>>& batch);

    CommitBatch commit_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::unique_ptr<PendingWrite>> waiting_;  // the batch being gathered
    bool sleeping_ = false;  // the commit thread waits for a write
    bool stopping_ = false;
    std::vector<PendingWrite*> batchView_;  // the commit thread's own
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace ranking
