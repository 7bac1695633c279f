// Group commit: writes that arrive while the previous commit is syncing wait together
// and are then committed together, in one transaction with one sync. Each writer
// returns only once its own write's commit is on disk (or failed).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store/RankingStore.h"

namespace ranking {

struct PendingWrite {
    // Probe: a read through the commit thread, for the health check. Ban: a name pattern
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
    bool done = false;
};

class WriteQueue {
public:
    // Commits one batch, in order, and fills in each write's result.
    using CommitBatch = std::function<void(const std::vector<PendingWrite*>& batch)>;

    explicit WriteQueue(CommitBatch commit);
    // Commits what is still queued, then stops.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Blocks until the write's batch is committed; safe from many threads at once.
    void write(PendingWrite& write);

private:
    void commitLoop();

    CommitBatch commit_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable committed_;
    std::vector<PendingWrite*> queue_;
    bool stopping_ = false;
    std::thread committer_;  // last: it starts once everything above exists
};

}  // namespace ranking
