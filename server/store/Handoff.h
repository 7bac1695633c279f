// Items handed from many threads to one thread that takes them in bulk: whatever has
// come since it last looked, in the order it came. The taker is woken only when it
// sleeps, so a crowd of givers costs it one wake-up per round, or none while it is busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <vector>

namespace ranking {

template <class Item>
class Handoff {
public:
    // Safe from any thread.
    void give(Item item) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
            wake = sleeping_;
            sleeping_ = false;
        }
        if (wake) arrived_.notify_one();
    }

    // Waits for something (or the close), then takes up to `most` items, oldest first.
    // Empty only once closed with nothing left.
    std::vector<Item> take(std::size_t most) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (items_.empty() && !closed_) {
            sleeping_ = true;
            arrived_.wait(lock);
        }
        sleeping_ = false;
        std::vector<Item> taken;
        if (items_.size() <= most) {
            taken.swap(items_);
            items_.reserve(taken.capacity());
            return taken;
        }
        auto cut = items_.begin() + static_cast<std::ptrdiff_t>(most);
        taken.assign(std::make_move_iterator(items_.begin()), std::make_move_iterator(cut));
        items_.erase(items_.begin(), cut);
        return taken;
    }

    // No more will come: the taker gets what is left, then nothing.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        arrived_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Item> items_;
    bool sleeping_ = false;
    bool closed_ = false;
};

}  // namespace ranking
