// Keeps the score the soak expects by watching the blocks, frame by frame.
//
// Why this is sound: a merge raises the number of the upper block of a pair by one, at
// once, while that block stays in play, and parks the lower block in the same step.
// Nothing else changes the number of a block that stays in play: a fall or a jump only
// moves it, and a new waiting block comes out of the parking place. So between two looks
// at the board, every block in play whose number went up by exactly one is one merge to
// that number n, worth 2^n, and each such merge parks exactly one block. Any other
// change of a number in play is a fault. The only exception is an undo, which puts the
// whole board back; the soak checks the restore against its own copy of the earlier
// turn and then starts watching afresh (resync).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "soak/BoardChecks.h"

namespace soak {

class MergeLedger {
public:
    void resync(const HelloWorld& board, std::int64_t expectedScore) {
        expected_ = expectedScore;
        remember(board);
    }

    // Looks at the board after a frame or a tap; returns what is wrong, if anything.
    std::string observe(const HelloWorld& board) {
        int merges = 0;
        int newlyParked = 0;
        for (int i = 1; i <= kPoolSize; ++i) {
            const bool parked = board.isParked(i);
            if (!parkedBefore_[i] && parked) ++newlyParked;
            if (parkedBefore_[i] || parked || board.blockNumber[i] == numberBefore_[i]) continue;
            if (board.blockNumber[i] != numberBefore_[i] + 1)
                return "block " + std::to_string(i) + " in play changed from " + std::to_string(numberBefore_[i]) +
                       " to " + std::to_string(board.blockNumber[i]);
            ++merges;
            expected_ += std::int64_t{1} << board.blockNumber[i];
        }
        remember(board);
        totalMerges_ += merges;
        if (merges != newlyParked)
            return std::to_string(merges) + " merge(s) parked " + std::to_string(newlyParked) + " block(s) in one step";
        if (board.score != expected_)
            return "the score is " + std::to_string(board.score) + " but the merges seen add up to " +
                   std::to_string(expected_);
        return {};
    }

    std::int64_t expected() const { return expected_; }
    long totalMerges() const { return totalMerges_; }

private:
    void remember(const HelloWorld& board) {
        for (int i = 1; i <= kPoolSize; ++i) {
            parkedBefore_[i] = board.isParked(i);
            numberBefore_[i] = board.blockNumber[i];
        }
    }

    std::int64_t expected_ = 0;
    long totalMerges_ = 0;
    std::array<bool, kPoolSize + 1> parkedBefore_{};
    std::array<int, kPoolSize + 1> numberBefore_{};
};

// The board as it stood at the end of a turn, for checking what an undo brings back.
struct TurnRecord {
    std::array<engine::Point, kPoolSize + 1> pos{};
    std::array<int, kPoolSize + 1> number{};
    int dropLane = 0;
    int score = 0;

    static TurnRecord of(const HelloWorld& board) {
        TurnRecord r;
        for (int i = 1; i <= kPoolSize; ++i) {
            r.pos[i] = board.blockSprite[i]->position();
            r.number[i] = board.blockNumber[i];
        }
        r.dropLane = board.dropLane;
        r.score = board.score;
        return r;
    }

    // Empty when the board matches this record; parked blocks' numbers do not matter.
    std::string differenceFrom(const HelloWorld& board) const {
        for (int i = 1; i <= kPoolSize; ++i) {
            if (!(board.blockSprite[i]->position() == pos[i]))
                return "block " + std::to_string(i) + " is at " + pointText(board.blockSprite[i]->position()) +
                       ", it stood at " + pointText(pos[i]);
            if (!(pos[i] == kParkedPos) && board.blockNumber[i] != number[i])
                return "block " + std::to_string(i) + " shows " + std::to_string(board.blockNumber[i]) + ", it was " +
                       std::to_string(number[i]);
        }
        if (board.dropLane != dropLane) return "drop lane " + std::to_string(board.dropLane) + ", was " + std::to_string(dropLane);
        if (board.score != score) return "score " + std::to_string(board.score) + ", was " + std::to_string(score);
        return {};
    }
};

}  // namespace soak
