#include "server/verify/ReplayWorkers.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <future>
#include <sys/resource.h>
#include <unistd.h>

namespace ranking {

namespace {

// Linux gives each thread its own nice value; elsewhere this changes nothing. Done on
// a worker's first replay.
void lowerThisThreadsPriority() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    constexpr int kNicer = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNicer);
}

}  // namespace

ReplayWorkers::ReplayWorkers(int threads) : pool_(static_cast<std::size_t>(std::max(1, threads))) {}

ReplayWorkers::~ReplayWorkers() { pool_.join(); }

ReplayVerdict ReplayWorkers::replay(const GameReplayer& replayer, std::uint32_t seed, std::string_view actions) {
    std::packaged_task<ReplayVerdict()> task([&] {
        lowerThisThreadsPriority();
        return replayer(seed, actions);
    });
    std::future<ReplayVerdict> verdict = task.get_future();
    boost::asio::post(pool_, [&task] { task(); });
    return verdict.get();
}

}  // namespace ranking
