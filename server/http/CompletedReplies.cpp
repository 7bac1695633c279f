#include "server/http/CompletedReplies.h"

#include <boost/asio/post.hpp>

namespace ranking {

CompletedReplies::CompletedReplies(boost::asio::io_context& loop)
    : boost::asio::execution_context::service(loop), loop_(loop) {}

void CompletedReplies::hand(std::function<void()> deliver) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(deliver));
        if (posted_) return;
        posted_ = true;
    }
    boost::asio::post(loop_, [this] { deliverAll(); });
}

void CompletedReplies::deliverAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delivering_.swap(waiting_);
        posted_ = false;
    }
    for (auto& deliver : delivering_) deliver();
    delivering_.clear();  // keeps its room for the next round
}

// The loop is going away: what waits is dropped (and the connections it holds with it).
void CompletedReplies::shutdown() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(waiting_);
    }
    delivering_.clear();
}

}  // namespace ranking
