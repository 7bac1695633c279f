// Group commit: writes that arrive while a commit is syncing wait together and are then
// committed together, in one transaction with one sync. Each writer returns only once
// its own write's commit is on disk (or failed).
//
// There is no commit thread: the first writer of each batch leads it. Writers join the
// open batch as they come; its leader waits for the batch before to be committed, then
// closes its batch (every writer who joined by then: batches grow with the crowd),
// commits it on its own thread and wakes the batch's writers with one store and one
// wake-up, which also tells the next batch's leader to go. A write alone costs no
// thread hand-over at all, and the woken writers need no lock to leave.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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
};

class WriteQueue {
public:
    // Commits one batch, in order, and fills in each write's result. Called by one
    // writer at a time, never by two at once.
    using CommitBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;

    explicit WriteQueue(CommitBatch commit);
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Blocks until the write's batch is committed; safe from many threads at once.
    void write(PendingWrite& write);

private:
    void waitUntilCommitted(std::uint64_t batch);
    void markCommitted(std::uint64_t batch);

    CommitBatch commit_;
    std::mutex mutex_;
    std::vector<PendingWrite*> open_;  // the batch writers are joining, first one leads
    std::uint64_t openBatch_ = 1;      // its number; batch 0 counts as committed
    // The latest committed batch of even and of odd number: the writers of one batch
    // wait on its word, so a wake-up reaches them and the next leader, not the writers
    // of the batch being gathered.
    std::atomic<std::uint64_t> committed_[2] = {0, 0};
};

}  // namespace ranking
