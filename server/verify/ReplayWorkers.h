// The threads that replay proofs. Each replay runs the whole game headless, and the
// game's replay library keeps one engine per thread that replays (its images and font
// loaded, a few megabytes), so replays run on threads of their own (one per core by
// default) rather than on whichever of the many handler threads took the upload: the
// engines stay as few as the cores.
//
// The workers run in the idle scheduling class: a replay takes a core only when nothing
// else wants it, so under a flood of uploads the socket threads still answer the list as
// fast as without it, and the replays use every core left over.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include "server/verify/GameRules.h"

namespace ranking {

class ReplayWorkers {
public:
    explicit ReplayWorkers(int threads);
    ~ReplayWorkers();
    ReplayWorkers(const ReplayWorkers&) = delete;
    ReplayWorkers& operator=(const ReplayWorkers&) = delete;

    // Runs the replay on a worker and waits for its verdict (callers queue in turn).
    ReplayVerdict replay(const GameReplayer& replayer, std::uint32_t seed, std::string_view actions);

private:
    boost::asio::thread_pool pool_;
};

}  // namespace ranking
