// The board's shape as HelloWorld::background() builds it.
#pragma once

namespace board {
inline constexpr int kLaneCount = 3;
inline constexpr int kRowCount = 6;                           // the top row included
inline constexpr int kCellCount = kLaneCount * kRowCount;     // cells 1..18
inline constexpr int kBlockCount = kCellCount + kLaneCount;   // pool entries 1..21: every cell and header
}  // namespace board
