// Group commit: writes that arrive while a commit is syncing wait together and are then
// committed together, in one transaction with one sync. Each writer returns only once
// its own write's commit is on disk (or failed).
//
// There is no commit thread: the first writer in line leads. It takes every write
// waiting at that moment (its own first) as one batch, commits it on its own thread,
// wakes the writers of that batch and hands the lead to the first of those who came
// while it was syncing. So a write alone costs no thread hand-over at all, and a crowd
// of writers shares each sync, the batch growing with the crowd.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

    // The queue's own: set under its lock.
    bool done = false;
    bool leads = false;
    std::condition_variable wake;
};

class WriteQueue {
public:
    // Commits one batch, in order, and fills in each write's result. Called by one
    // writer at a time, never by two at once.
    using CommitBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;

    // `maxBatch` bounds one transaction; writers beyond it wait for the next sync.
    explicit WriteQueue(CommitBatch commit, std::size_t maxBatch = kDefaultMaxBatch);
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Blocks until the write's batch is committed; safe from many threads at once.
    void write(PendingWrite& write);

    static constexpr std::size_t kDefaultMaxBatch = 4096;

private:
    // Takes the batch off the front of the line, commits it and passes the lead on.
    void lead(std::unique_lock<std::mutex>& lock);

    CommitBatch commit_;
    std::size_t maxBatch_;
    std::mutex mutex_;
    std::deque<PendingWrite*> waiting_;  // in arrival order; the front one leads
    std::vector<PendingWrite*> batch_;   // the leader's, reused
};

}  // namespace ranking
