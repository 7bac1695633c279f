/*
 * Carries each call through its tries: run() sets the deadline, attempt() sends on the current
 * connection, and judge() either finishes the call or parks it in waiting_. One timer serves the
 * parked calls, set for the earliest; when it rings, wakeWaiting() puts those due through
 * attempt() again. No lock guards this state, so it all has to run on the loop's thread.
 */
#include "server/store/RedisAsyncRouter.h"

#include <hiredis/hiredis.h>

#include <algorithm>

namespace ranking {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{20};
constexpr milliseconds kLongestPause{400};

}  // namespace

struct RedisAsyncRouter::Call {
    Attempt attempt;
    RedisAsyncConnection::Callback done;
    Clock::time_point deadline;
    milliseconds pause = kFirstPause;
    RedisResult last;
};

RedisAsyncRouter::RedisAsyncRouter(boost::asio::io_context& loop, RedisAsyncConnection::Settings settings,
                                   RedisTimeouts timeouts)
    : loop_(loop), settings_(std::move(settings)), timeouts_(timeouts), timer_(loop) {
    settings_.connectTimeout = timeouts_.connect;
    settings_.commandTimeout = timeouts_.command;
}

RedisAsyncRouter::~RedisAsyncRouter() {
    // Set before the connection goes, so that a failure judged from here on ends its call instead
    // of parking it again.
    closing_ = true;
    timer_.cancel();
    // Every call sent gets its failure from the connection; those pausing end here.
    connection_.reset();
    auto waiting = std::move(waiting_);
    for (auto& [when, call] : waiting) call->done(std::move(call->last));
}

void RedisAsyncRouter::run(Attempt attempt, RedisAsyncConnection::Callback done) {
    auto call = std::make_shared<Call>();
    call->attempt = std::move(attempt);
    call->done = std::move(done);
    call->deadline = Clock::now() + timeouts_.call;
    this->attempt(std::move(call));
}

const std::shared_ptr<RedisAsyncConnection>& RedisAsyncRouter::connection() {
    // A broken connection is replaced only when the next try asks for one, and calls that failed
    // together then share the new one.
    if (!connection_ || connection_->broken()) {
        connection_ = std::make_shared<RedisAsyncConnection>(loop_, settings_);
    }
    return connection_;
}

void RedisAsyncRouter::attempt(std::shared_ptr<Call> call) {
    // A reply that comes after the router went (its connection's failure, answered from
    // the loop) ends the call as it is.
    call->attempt(connection(), [this, alive = std::weak_ptr<bool>(alive_), call](RedisResult result) {
        if (alive.expired()) return call->done(std::move(result));
        judge(call, std::move(result));
    });
}

void RedisAsyncRouter::judge(std::shared_ptr<Call> call, RedisResult result) {
    bool passing = result.isError() && isPassingRedisError(result.text());
    if ((result.reply && !passing) || closing_) return call->done(std::move(result));
    call->last = std::move(result);
    auto now = Clock::now();
    // A pause that would reach the deadline is not begun. With 100 ms for the call and tries that
    // fail at once, it pauses 20 and 40 ms; at 60 ms the next pause of 80 would end at 140, so the
    // last failure is reported.
    if (now + call->pause >= call->deadline) return call->done(std::move(call->last));
    auto when = now + call->pause;
    call->pause = std::min(call->pause * 2, kLongestPause);
    waiting_.emplace(when, std::move(call));
    armTimer();
}

void RedisAsyncRouter::armTimer() {
    if (waiting_.empty()) return;
    auto due = waiting_.begin()->first;
    // The timer already rings early enough, and its handler arms it again for whatever still
    // waits.
    if (due >= ringsAt_) return;
    ringsAt_ = due;
    timer_.expires_at(due);
    timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_), setting = ++timerSettings_](boost::system::error_code error) {
        if (alive.expired() || setting != timerSettings_) return;  // set again since: that one counts
        ringsAt_ = Clock::time_point::max();
        if (error) return;
        wakeWaiting();
        armTimer();
    });
}

void RedisAsyncRouter::wakeWaiting() {
    auto now = Clock::now();
    // A try that fails during this loop is parked later than `now`, so it cannot keep the loop
    // going.
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        auto call = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        attempt(std::move(call));
    }
}

}  // namespace ranking
