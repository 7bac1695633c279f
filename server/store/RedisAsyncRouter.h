// The board's commands from one event loop's thread to one Redis server, without
// waiting: the asynchronous side of RedisRouter, for a single server (not a cluster).
//
// One connection carries every call of the thread, so the commands of all the requests
// the thread serves are pipelined on it. A call that meets a lost connection, a refused
// one or a "not now" error reply ("LOADING", "BUSY", ...) tries again on a fresh
// connection after a pause that grows (20 ms, then doubled up to 400 ms), on the loop's
// timer, until the call's deadline; then it reports the last failure. It never reports
// an outcome it did not see.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "server/store/RedisAsyncConnection.h"
#include "server/store/RedisRouter.h"

namespace ranking {

class RedisAsyncRouter {
public:
    // One try of a call: sends on the connection and reports what came back. What waits
    // for a reply keeps the connection only as a weak_ptr (the router owns it).
    using Attempt =
        std::function<void(const std::shared_ptr<RedisAsyncConnection>& connection, RedisAsyncConnection::Callback reply)>;

    RedisAsyncRouter(boost::asio::io_context& loop, RedisAsyncConnection::Settings settings, RedisTimeouts timeouts);
    // Calls still waiting to try again end with their last failure.
    ~RedisAsyncRouter();
    RedisAsyncRouter(const RedisAsyncRouter&) = delete;
    RedisAsyncRouter& operator=(const RedisAsyncRouter&) = delete;

    // Runs `attempt` until it gets a final reply (a value or a lasting error) or the
    // call's deadline passes; `done` runs once, from the event loop.
    void run(Attempt attempt, RedisAsyncConnection::Callback done);

private:
    struct Call;
    using Clock = std::chrono::steady_clock;

    void attempt(std::shared_ptr<Call> call);
    void judge(std::shared_ptr<Call> call, RedisResult result);
    const std::shared_ptr<RedisAsyncConnection>& connection();
    void wakeWaiting();
    void armTimer();

    boost::asio::io_context& loop_;
    RedisAsyncConnection::Settings settings_;
    RedisTimeouts timeouts_;
    std::shared_ptr<RedisAsyncConnection> connection_;
    // Calls pausing before their next try, by when they try again.
    std::multimap<Clock::time_point, std::shared_ptr<Call>> waiting_;
    boost::asio::steady_timer timer_;
    Clock::time_point ringsAt_ = Clock::time_point::max();
    unsigned timerSettings_ = 0;  // counts settings of the timer, so an old one's ring is ignored
    bool closing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what the timer's handler checks
};

}  // namespace ranking
