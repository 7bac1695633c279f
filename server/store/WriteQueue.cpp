#include "server/store/WriteQueue.h"

namespace ranking {

WriteQueue::WriteQueue(CommitBatch commit) : commit_(std::move(commit)), committer_([this] { commitLoop(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    committer_.join();
}

void WriteQueue::write(PendingWrite& write) {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&write);
    queued_.notify_one();
    committed_.wait(lock, [&write] { return write.done; });
}

void WriteQueue::commitLoop() {
    std::vector<PendingWrite*> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to write
            batch.swap(queue_);
        }
        commit_(batch);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (PendingWrite* write : batch) write->done = true;
        }
        committed_.notify_all();
        batch.clear();
    }
}

}  // namespace ranking
