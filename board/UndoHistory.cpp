#include "board/UndoHistory.h"

#include <algorithm>

namespace board {

void UndoHistory::start(const BoardSnapshot& opening) {
    newest_ = 0;
    held_ = 1;
    slots_[0] = opening;
}

void UndoHistory::push(const BoardSnapshot& latest, int undosLeft) {
    // What no undo left can reach again is let go; the ring never holds more than its slots.
    const int keep = std::clamp(undosLeft + 1, 1, kSlots);
    newest_ = (newest_ + 1) % kSlots;
    slots_[newest_] = latest;
    held_ = std::min(held_ + 1, keep);
}

void UndoHistory::pop() {
    if (held_ < 2) return;
    newest_ = (newest_ + kSlots - 1) % kSlots;
    --held_;
}

const BoardSnapshot& UndoHistory::at(int age) const {
    const int back = std::clamp(age, 0, kSlots - 1);
    return slots_[(newest_ + kSlots - back) % kSlots];
}

}  // namespace board
