#include "server/store/WriteQueue.h"

#include <semaphore>
#include <utility>

namespace ranking {

WriteQueue::WriteQueue(CommitBatch commit) : commit_(std::move(commit)), thread_([this] { run(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_one();
    thread_.join();
}

void WriteQueue::submit(std::unique_ptr<PendingWrite> write) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(write));
        wake = sleeping_;
        sleeping_ = false;
    }
    if (wake) arrived_.notify_one();
}

void WriteQueue::write(PendingWrite& write) {
    std::binary_semaphore committed(0);
    auto queued = std::make_unique<PendingWrite>(std::move(write));
    queued->committed = [&write, &committed](const PendingWrite& done) {
        write = done;
        write.committed = nullptr;
        committed.release();
    };
    submit(std::move(queued));
    committed.acquire();
}

void WriteQueue::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::vector<std::unique_ptr<PendingWrite>> batch = nextBatch(lock);
        if (batch.empty()) return;  // stopping, and nothing left
        lock.unlock();
        commitAndAnswer(batch);
        batch.clear();  // the writes go before the lock is taken again
        lock.lock();
    }
}

// Everything waiting, up to kMaxBatch, in the order it came; empty only when the queue
// stops with nothing left.
std::vector<std::unique_ptr<PendingWrite>> WriteQueue::nextBatch(std::unique_lock<std::mutex>& lock) {
    while (waiting_.empty() && !stopping_) {
        sleeping_ = true;
        arrived_.wait(lock);
    }
    sleeping_ = false;
    std::vector<std::unique_ptr<PendingWrite>> batch;
    if (waiting_.size() <= kMaxBatch) {
        batch.swap(waiting_);
        waiting_.reserve(batch.capacity());
        return batch;
    }
    auto cut = waiting_.begin() + static_cast<std::ptrdiff_t>(kMaxBatch);
    batch.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(cut));
    waiting_.erase(waiting_.begin(), cut);
    return batch;
}

void WriteQueue::commitAndAnswer(std::vector<std::unique_ptr<PendingWrite>>& batch) {
    batchView_.clear();
    for (auto& write : batch) batchView_.push_back(write.get());
    commit_(batchView_);
    for (auto& write : batch) {
        if (write->committed) write->committed(*write);
    }
}

}  // namespace ranking
