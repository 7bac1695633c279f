#include "server/store/LogFolder.h"

#include <pthread.h>

#include <utility>

namespace ranking {

LogFolder::LogFolder(std::unique_ptr<SqliteConnection> folder, LogFoldSizes sizes)
    : sizes_(sizes), connection_(std::move(folder)), thread_([this] { foldWhenAsked(); }) {}

LogFolder::~LogFolder() {
    if (watched_) watched_->afterEachCommit(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_one();
    thread_.join();
}

void LogFolder::watch(SqliteConnection& writer) {
    watched_ = &writer;
    writer.afterEachCommit([this, &writer](int logFrames) { afterCommit(writer, logFrames); });
}

void LogFolder::afterCommit(SqliteConnection& writer, int logFrames) {
    // A log shorter than after the last commit has started over: none of it is folded
    // (nor can more be than it holds, should a fold of the old log report late).
    if (logFrames < lastLogFrames_ || folded_ > logFrames) folded_ = 0;
    lastLogFrames_ = logFrames;
    int unfolded = logFrames - folded_;
    if (logFrames >= sizes_.mostFrames || (logFrames >= sizes_.startOverFrames && unfolded <= sizes_.fewFrames)) {
        // No commit can come between this fold and the last commit, so it leaves the
        // whole log in the file and the next commit starts it over.
        if (auto fold = writer.foldLog()) folded_ = fold->folded;
        return;
    }
    if (unfolded < sizes_.foldFrames) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (wanted_) return;
        wanted_ = true;
    }
    asked_.notify_one();
}

void LogFolder::foldWhenAsked() {
    // Named, so an operator's top and perf tell it from the commit thread.
    pthread_setname_np(pthread_self(), "quarvo-fold");
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        asked_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) return;
        lock.unlock();
        // A failed or busy fold is tried again on the next request; the writer's own
        // folds keep the log bounded meanwhile.
        if (auto fold = connection_->foldLog()) folded_ = fold->folded;
        lock.lock();
        wanted_ = false;
    }
}

}  // namespace ranking
