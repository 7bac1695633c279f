#include "server/store/WriteQueue.h"

#include <algorithm>

namespace ranking {

WriteQueue::WriteQueue(CommitBatch commit, std::size_t maxBatch)
    : commit_(std::move(commit)), maxBatch_(std::max<std::size_t>(1, maxBatch)) {}

void WriteQueue::write(PendingWrite& write) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(&write);
    // Alone in line: nobody is committing, so this writer leads at once.
    write.leads = waiting_.size() == 1;
    write.wake.wait(lock, [&write] { return write.done || write.leads; });
    if (!write.done) lead(lock);
}

void WriteQueue::lead(std::unique_lock<std::mutex>& lock) {
    // The writers stay in line while their batch commits, so that anyone arriving now
    // queues behind them instead of leading a second commit at the same time.
    std::size_t taken = std::min(waiting_.size(), maxBatch_);
    batch_.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
    lock.unlock();
    commit_(batch_);
    lock.lock();
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
    // Wake each writer of the batch (the leader is awake) and pass the lead to the
    // first writer who came during the sync. A write is its writer's own object and
    // may be gone as soon as its writer sees it done, so nothing touches it after.
    for (PendingWrite* done : batch_) {
        done->done = true;
        if (done != batch_.front()) done->wake.notify_one();
    }
    if (!waiting_.empty()) {
        waiting_.front()->leads = true;
        waiting_.front()->wake.notify_one();
    }
}

}  // namespace ranking
