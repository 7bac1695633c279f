// The undo history: the board as it stood at the end of the latest turns, newest first.
//
// A game has three undos, and an undo only ever goes back to the snapshot just before
// the newest one, so the history keeps no more snapshots than the undos left can reach
// (one more than that: the newest is the board as it stands). They sit in a small ring
// inside the board layer; a turn overwrites the oldest slot, nothing is shifted.
//
// The board itself counts the turns played since the opening or the last undo
// (HelloWorld::historyCount, at most kHistoryLimit - 1): an undo needs one of them.
#pragma once

#include <array>

#include "board/BoardShape.h"
#include "engine/geometry.h"

namespace board {

// The history counts this many snapshots at most (the newest and 9999 older ones).
inline constexpr int kHistoryLimit = 10000;
// Undos a game starts with.
inline constexpr int kUndosPerGame = 3;

// One board at the end of a turn: every pool block's place and number (entries
// 1..kBlockCount, entry 0 unused), the drop lane and the score.
struct BoardSnapshot {
    engine::Point position[kBlockCount + 1]{};
    int number[kBlockCount + 1]{};
    int dropLane = 0;
    int score = 0;
};

class UndoHistory {
public:
    // Starts the history of a new game with its opening board.
    void start(const BoardSnapshot& opening);
    // Adds the board at the end of a turn; keeps the newest `undosLeft` + 1 snapshots.
    void push(const BoardSnapshot& latest, int undosLeft);
    // Goes back one turn: the newest snapshot is dropped and the one before it becomes
    // the newest. Only when held() is at least 2.
    void pop();

    // Snapshot `age` turns before the newest (0 is the newest); age < held().
    const BoardSnapshot& at(int age) const;
    int held() const { return held_; }

private:
    static constexpr int kSlots = kUndosPerGame + 1;
    std::array<BoardSnapshot, kSlots> slots_{};
    int newest_ = 0;  // slot of the newest snapshot
    int held_ = 0;
};

}  // namespace board
