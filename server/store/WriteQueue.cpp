/*
 * Runs two loops in a row: commitAll commits batches from waiting_ and gives them to committed_,
 * where answerAll picks them up, publishes them and tells the writers. A batch owns its writes and
 * moves on with them, so the two threads do not work on the same write at once. Each loop ends
 * when a take comes back empty.
 */
#include "server/store/WriteQueue.h"

#include <pthread.h>

#include <semaphore>
#include <utility>

namespace ranking {

namespace {

// A batch waiting to be answered is whole already: the answer thread takes them all.
constexpr std::size_t kBatchesAnsweredAtOnce = 64;

}  // namespace

WriteQueue::WriteQueue(CommitBatch commit, PublishBatch publish)
    : commit_(std::move(commit)),
      publish_(std::move(publish)),
      committer_([this] { commitAll(); }),
      answerer_([this] { answerAll(); }) {}

// The order matters: the committer may still hand over batches until it is joined, so committed_
// is closed only after that.
WriteQueue::~WriteQueue() {
    waiting_.close();
    committer_.join();
    committed_.close();
    answerer_.join();
}

void WriteQueue::submit(std::unique_ptr<PendingWrite> write) { waiting_.give(std::move(write)); }

void WriteQueue::write(PendingWrite& write) {
    std::binary_semaphore committed(0);
    auto queued = std::make_unique<PendingWrite>(std::move(write));
    // The copy brings this very function along, with its reference to the local semaphore, so it
    // is cleared. The release comes last, since the caller may return right after it.
    queued->committed = [&write, &committed](const PendingWrite& done) {
        write = done;
        write.committed = nullptr;
        committed.release();
    };
    submit(std::move(queued));
    committed.acquire();
}

// The pointers stay good only while the batch's writes live; `view` is reused to save an
// allocation per batch.
const std::vector<PendingWrite*>& WriteQueue::viewOf(const Batch& batch, std::vector<PendingWrite*>& view) {
    view.clear();
    for (const auto& write : batch) view.push_back(write.get());
    return view;
}

void WriteQueue::commitAll() {
    // Named, so an operator's top and perf tell it from the socket threads.
    pthread_setname_np(pthread_self(), "quarvo-commit");
    std::vector<PendingWrite*> view;
    for (Batch batch = waiting_.take(kMaxBatch); !batch.empty(); batch = waiting_.take(kMaxBatch)) {
        commit_(viewOf(batch, view));
        committed_.give(std::move(batch));
    }
}

void WriteQueue::answerAll() {
    pthread_setname_np(pthread_self(), "quarvo-answer");
    std::vector<PendingWrite*> view;
    for (auto batches = committed_.take(kBatchesAnsweredAtOnce); !batches.empty();
         batches = committed_.take(kBatchesAnsweredAtOnce)) {
        for (Batch& batch : batches) {
            if (publish_) publish_(viewOf(batch, view));
            for (auto& write : batch) {
                if (write->committed) write->committed(*write);
            }
        }
    }
}

}  // namespace ranking
