// The SQLite file's write-ahead log folded back into the file on a thread of its own
// ("quarvo-fold"), so the commit thread never stops for a whole fold.
//
// A fold copies every page the log holds into the file and syncs the file. On a large
// board the raises are scattered, so a fold of a few MiB of log writes thousands of
// scattered pages: done by the writer after a commit (SQLite's own way), every write
// waiting for the next commit waited for it too, tens of milliseconds.
//
// The folder's own connection folds whenever the log holds `foldFrames` frames that are
// not in the file yet, while the writer goes on appending. The log can only start over
// from its beginning once every frame in it is in the file, which a fold beside a busy
// writer never quite reaches; so once the log holds `startOverFrames`, the writer
// itself folds the few frames the folder left, right after a commit, and the next
// commit starts the log over. Should the folder fall behind, the writer folds whatever
// is left once the log holds `mostFrames`: the log never grows past about that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "server/store/SqliteConnection.h"

namespace ranking {

struct LogFoldSizes {
    int foldFrames;       // not yet in the file: the folder folds
    int startOverFrames;  // in the log, with few left to fold: the writer folds the rest
    int mostFrames;       // in the log: the writer folds whatever is left
    int fewFrames;        // what "few left" means
};

class LogFolder {
public:
    // `folder` is a connection of its own to the file the writer writes.
    LogFolder(std::unique_ptr<SqliteConnection> folder, LogFoldSizes sizes);
    // Finishes the fold under way, if any, stops the thread, and stops being told by
    // the writer it watched (which must outlive it).
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Makes `writer` tell the folder after each of its commits (on the commit thread).
    void watch(SqliteConnection& writer);

private:
    void afterCommit(SqliteConnection& writer, int logFrames);
    void foldWhenAsked();

    const LogFoldSizes sizes_;
    std::unique_ptr<SqliteConnection> connection_;
    SqliteConnection* watched_ = nullptr;
    std::atomic<int> folded_{0};  // frames of today's log in the file, as the last fold left it
    int lastLogFrames_ = 0;       // the commit thread's alone
    std::mutex mutex_;
    std::condition_variable asked_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace ranking
