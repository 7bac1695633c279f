#include "server/store/WriteQueue.h"

namespace ranking {

WriteQueue::WriteQueue(CommitBatch commit) : commit_(std::move(commit)) {}

void WriteQueue::write(PendingWrite& write) {
    std::uint64_t batch = 0;
    bool leads = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch = openBatch_;
        leads = open_.empty();
        open_.push_back(&write);
    }
    if (!leads) return waitUntilCommitted(batch);

    // One connection commits one batch at a time: this one goes once the one before is
    // on disk, and takes everyone who joined it meanwhile.
    waitUntilCommitted(batch - 1);
    std::vector<PendingWrite*> writes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writes.swap(open_);
        ++openBatch_;
    }
    commit_(writes);
    // From here on the writes belong to their writers again: they may leave (and their
    // writes go) as soon as they see the mark.
    markCommitted(batch);
}

void WriteQueue::waitUntilCommitted(std::uint64_t batch) {
    std::atomic<std::uint64_t>& word = committed_[batch % 2];
    for (std::uint64_t seen = word.load(std::memory_order_acquire); seen < batch;
         seen = word.load(std::memory_order_acquire)) {
        word.wait(seen, std::memory_order_acquire);
    }
}

void WriteQueue::markCommitted(std::uint64_t batch) {
    std::atomic<std::uint64_t>& word = committed_[batch % 2];
    word.store(batch, std::memory_order_release);
    word.notify_all();
}

}  // namespace ranking
