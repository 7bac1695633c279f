// The threads that replay proofs. Each replay runs the whole game headless, and the
// game's replay library keeps one engine per thread that replays (its images and font
// loaded, a few megabytes), so replays run on threads of their own (one per core by
// default) rather than on whichever of the many handler threads took the upload: the
// engines stay as few as the cores.
//
// The workers run in the idle scheduling class: a replay takes a core only when nothing
// else wants it, so under a flood of uploads the socket threads still answer the list as
// fast as without it, and the replays use every core left over. A verdict is told on a
// thread of normal priority of its own: what follows a replay (the store's write) then
// never waits for a core behind the replays, nor holds a lock the busy machine would
// keep from running.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <string>

#include "server/verify/GameRules.h"

namespace ranking {

class ReplayWorkers {
public:
    explicit ReplayWorkers(int threads);
    ~ReplayWorkers();
    ReplayWorkers(const ReplayWorkers&) = delete;
    ReplayWorkers& operator=(const ReplayWorkers&) = delete;

    using Replayed = std::function<void(ReplayVerdict)>;

    // Queues the replay and returns at once; `replayed` is told the verdict on the
    // verdicts' thread. The replayer must outlive the workers.
    void start(const GameReplayer& replayer, std::uint32_t seed, std::string actions, Replayed replayed);
    // Runs the replay on a worker and waits for its verdict (callers queue in turn).
    ReplayVerdict replay(const GameReplayer& replayer, std::uint32_t seed, std::string_view actions);

private:
    boost::asio::thread_pool pool_;
    boost::asio::thread_pool verdicts_{1};
};

}  // namespace ranking
