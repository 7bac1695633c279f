// Where deferred replies of one socket thread's connections arrive when they complete
// on another thread (a group commit answers hundreds of writes at once): they wait
// here together, and one post wakes the socket thread for all of them, not one post
// (and one wake-up) each. One of these belongs to each socket thread's event loop, as
// an Asio service of it.
#pragma once

#include <boost/asio/io_context.hpp>

#include <functional>
#include <mutex>
#include <vector>

namespace ranking {

class CompletedReplies : public boost::asio::execution_context::service {
public:
    using key_type = CompletedReplies;
    static inline boost::asio::execution_context::id id;

    explicit CompletedReplies(boost::asio::io_context& loop);

    // Safe from any thread: `deliver` runs on the loop's thread, after those handed in before it.
    void hand(std::function<void()> deliver);

private:
    void deliverAll();
    void shutdown() override;

    boost::asio::io_context& loop_;
    std::mutex mutex_;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::function<void()>> delivering_;  // touched by the loop's thread alone
    bool posted_ = false;  // a delivery of everything waiting is on its way
};

}  // namespace ranking
