// Puts a chosen position on a running game board, for the tests and the benchmarks that
// start from one: what the board shows afterwards is what an undo restore would show.
#pragma once

#include <vector>

#include "board/HelloWorld.h"

namespace headless {

// Lanes 1..3 bottom first, the three headers' numbers (0 leaves a header empty) and the
// drop lane. Running block movements are stopped, every other pool block is parked, the
// drop marker moves to the drop lane and the tints follow the numbers.
void placeBoard(HelloWorld& board, const std::vector<std::vector<int>>& lanes,
                const std::vector<int>& headers = {1, 1, 1}, int dropLane = 1);

}  // namespace headless
