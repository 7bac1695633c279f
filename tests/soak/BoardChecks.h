// What must hold on the board whenever it is open again after a turn, read the way the
// game itself reads it: a block is in a cell, on a header or parked exactly when its
// position equals that point. Each check returns an empty text when the board is sound,
// else what is wrong, so the soak can report it with the game and the turn.
#pragma once

#include <array>
#include <string>

#include "board/HelloWorld.h"

namespace soak {

inline constexpr int kPoolSize = board::kBlockCount;
inline constexpr int kLanes = board::kLaneCount;
inline constexpr int kCells = board::kCellCount;

inline std::string pointText(engine::Point p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Which pool entry stands on each cell and header (0 = none); reports two on one place.
struct Occupancy {
    std::array<int, kCells + 1> cell{};
    std::array<int, kLanes + 1> header{};
};

inline std::string readOccupancy(const HelloWorld& board, Occupancy& out) {
    for (int i = 1; i <= kPoolSize; ++i) {
        const engine::Point p = board.blockSprite[i]->position();
        if (!(board.blockLabel[i]->position() == p))
            return "the number of block " + std::to_string(i) + " is not on its block";
        if (board.isParked(i)) continue;
        int* slot = nullptr;
        if (const int cell = board.cellAt(p); cell != 0) {
            slot = &out.cell[cell];
        } else if (const int lane = board.headerAt(p); lane != 0) {
            slot = &out.header[lane];
        } else {
            return "block " + std::to_string(i) + " stands at " + pointText(p) + ", on no cell, header or parking place";
        }
        if (*slot != 0)
            return "blocks " + std::to_string(*slot) + " and " + std::to_string(i) + " share the point " + pointText(p);
        *slot = i;
    }
    return {};
}

// Lanes stand from the bottom with no gaps, and no lane holds an equal pair stacked.
inline std::string checkLanes(const HelloWorld& board, const Occupancy& at) {
    for (int lane = 1; lane <= kLanes; ++lane) {
        bool ended = false;
        int below = 0;
        for (int row = board.rows() - 1; row >= 0; --row) {
            const int entry = at.cell[board.cellOf(lane, row)];
            if (entry == 0) {
                ended = true;
                continue;
            }
            if (ended) return "lane " + std::to_string(lane) + " has a gap under the block in row " + std::to_string(row);
            if (below != 0 && board.blockNumber[below] == board.blockNumber[entry])
                return "lane " + std::to_string(lane) + " holds two " + std::to_string(board.blockNumber[entry]) +
                       "s stacked after the board settled";
            below = entry;
        }
    }
    return {};
}

// The score label shows the score, with or without the thousands separator.
inline std::string checkScoreLabel(const HelloWorld& board) {
    std::string digits;
    for (char c : board.scoreLabel->text())
        if (c != ',') digits += c;
    if (digits != std::to_string(board.score))
        return "the score label reads \"" + board.scoreLabel->text() + "\" for a score of " + std::to_string(board.score);
    return {};
}

// Every block in play shows its own number.
inline std::string checkNumbersShown(const HelloWorld& board) {
    for (int i = 1; i <= kPoolSize; ++i) {
        if (board.isParked(i)) continue;
        if (board.blockLabel[i]->text() != std::to_string(board.blockNumber[i]))
            return "block " + std::to_string(i) + " shows \"" + board.blockLabel[i]->text() + "\" for the number " +
                   std::to_string(board.blockNumber[i]);
    }
    return {};
}

// A lifted block is the top block of the lane marked as lifted.
inline std::string checkLift(const HelloWorld& board) {
    const int lane = board.liftedColumn;
    if (lane == 0) return {};
    if (lane < 1 || lane > kLanes) return "lifted lane out of range: " + std::to_string(lane);
    if (board.laneTopBlock(lane) != board.liftedBlock)
        return "lane " + std::to_string(lane) + " is lifted but block " + std::to_string(board.liftedBlock) +
               " is not its top block";
    return {};
}

// Everything that must hold once a turn has played out (or the game has just ended).
inline std::string checkSettledBoard(const HelloWorld& board) {
    Occupancy at;
    if (std::string fault = readOccupancy(board, at); !fault.empty()) return fault;
    if (std::string fault = checkNumbersShown(board); !fault.empty()) return fault;
    if (std::string fault = checkLift(board); !fault.empty()) return fault;
    for (int lane = 1; lane <= kLanes; ++lane)
        if (at.header[lane] == 0) return "no block waits on the header of lane " + std::to_string(lane);
    if (std::string fault = checkLanes(board, at); !fault.empty()) return fault;
    if (board.gameOver && !board.topRowTaken()) return "the game ended with no block in the top row";
    if (!board.gameOver && board.topRowTaken()) return "a block rests in the top row and the game goes on";
    if (!board.gameOver && !(board.dropMarker->position() == board.laneHeader[board.dropLane]->position()))
        return "the drop marker is not on the header of drop lane " + std::to_string(board.dropLane);
    if (board.undoLeft < 0 || board.undoLeft > 3) return "undo count out of range: " + std::to_string(board.undoLeft);
    if (board.undoLabel->text() != "x" + std::to_string(board.undoLeft))
        return "the undo label reads \"" + board.undoLabel->text() + "\" with " + std::to_string(board.undoLeft) + " left";
    return checkScoreLabel(board);
}

}  // namespace soak
