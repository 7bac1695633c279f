#include "server/verify/ReplayWorkers.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <future>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ranking {

namespace {

// A replay runs only on a core that nothing else of the server (or of the machine)
// wants: Linux's idle class per thread. A nice value alone was not enough: at a nice of 10
// or 19 a crowd of replays still took a third of the list's throughput. Where the idle
// class is refused, a high nice value is the next best. Done on a worker's first replay.
void lowerThisThreadsPriority() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    sched_param idle{};
    if (::sched_setscheduler(0, SCHED_IDLE, &idle) == 0) return;
    constexpr int kNicer = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNicer);
}

}  // namespace

ReplayWorkers::ReplayWorkers(int threads) : pool_(static_cast<std::size_t>(std::max(1, threads))) {}

ReplayWorkers::~ReplayWorkers() {
    pool_.join();  // the replays still queued run, and their verdicts are told
    verdicts_.join();
}

void ReplayWorkers::start(const GameReplayer& replayer, std::uint32_t seed, std::string actions, Replayed replayed) {
    boost::asio::post(pool_, [this, &replayer, seed, actions = std::move(actions), replayed = std::move(replayed)] {
        lowerThisThreadsPriority();
        boost::asio::post(verdicts_, [verdict = replayer(seed, actions), replayed = std::move(replayed)]() mutable {
            replayed(std::move(verdict));
        });
    });
}

ReplayVerdict ReplayWorkers::replay(const GameReplayer& replayer, std::uint32_t seed, std::string_view actions) {
    std::promise<ReplayVerdict> verdict;
    start(replayer, seed, std::string(actions), [&verdict](ReplayVerdict replayed) { verdict.set_value(std::move(replayed)); });
    return verdict.get_future().get();
}

}  // namespace ranking
