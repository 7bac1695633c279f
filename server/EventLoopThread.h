// The event loop the calling thread runs, for work that must stay on that thread: a
// socket thread's own Redis connections, which carry the commands of every connection
// the thread serves.
//
// The thread that runs a loop marks itself with an EventLoopThread for as long as it
// runs it. What others keep on that thread (keep()) lives until the mark goes, which is
// before the loop itself is destroyed, so nothing kept outlives the loop it waits on.
#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace ranking {

class EventLoopThread {
public:
    // Marks the calling thread as the one running `loop`, until destroyed.
    explicit EventLoopThread(boost::asio::io_context& loop);
    ~EventLoopThread();
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

    // The mark of the calling thread; null on a thread that runs no loop.
    static EventLoopThread* current();

    boost::asio::io_context& loop() { return loop_; }

    // What `owner` (a number it chose, see newOwnerId) keeps on this thread; made by
    // `make` the first time it is asked for.
    template <class T>
    T& keep(std::uint64_t owner, const std::function<std::unique_ptr<T>()>& make) {
        auto& slot = kept_[owner];
        if (!slot) slot = std::shared_ptr<void>(make().release(), [](void* kept) { delete static_cast<T*>(kept); });
        return *static_cast<T*>(slot.get());
    }

    // A number no other owner had in this process.
    static std::uint64_t newOwnerId();

private:
    boost::asio::io_context& loop_;
    EventLoopThread* outer_;
    std::unordered_map<std::uint64_t, std::shared_ptr<void>> kept_;
};

}  // namespace ranking
