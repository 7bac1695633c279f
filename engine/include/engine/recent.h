// Recent<T>: the latest entries of a record that could otherwise grow without end (the
// log, the calls a recording backend keeps). It holds at least the last `capacity`
// entries and never more than a quarter over that: the oldest go in one step when the
// slack is used up, so adding stays cheap. dropped() counts what went.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class Recent {
public:
    explicit Recent(std::size_t capacity) : capacity_(capacity) {}

    void push_back(T entry) {
        entries_.push_back(std::move(entry));
        if (entries_.size() > capacity_ + capacity_ / 4) dropOldest(entries_.size() - capacity_);
    }
    // Drops the `count` oldest entries.
    void dropOldest(std::size_t count) {
        if (count > entries_.size()) count = entries_.size();
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count));
        dropped_ += count;
    }
    void clear() {
        entries_.clear();
        dropped_ = 0;
    }

    const std::vector<T>& entries() const { return entries_; }
    std::size_t dropped() const { return dropped_; }
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::vector<T> entries_;
    std::size_t dropped_ = 0;
};

}  // namespace engine
