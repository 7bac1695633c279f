// The threads that replay proofs. Each replay runs the whole game headless, and the
// game's replay library keeps one engine per thread that replays (its images and font
// loaded, some megabytes), so replays run on a few threads of their own rather than on
// whichever of the many handler threads took the upload: the engines stay few, and the
// replays never take more than their share of the processor.
//
// The workers run at a lower scheduling priority than the rest of the server, so under
// a flood of uploads the socket threads still answer the list at once.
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
