#include "server/EventLoopThread.h"

#include <atomic>

namespace ranking {

namespace {

thread_local EventLoopThread* runningHere = nullptr;

}  // namespace

EventLoopThread::EventLoopThread(boost::asio::io_context& loop) : loop_(loop), outer_(runningHere) {
    runningHere = this;
}

EventLoopThread::~EventLoopThread() {
    kept_.clear();  // while this thread is still marked: what is kept may ask for it
    runningHere = outer_;
}

EventLoopThread* EventLoopThread::current() { return runningHere; }

std::uint64_t EventLoopThread::newOwnerId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

}  // namespace ranking
