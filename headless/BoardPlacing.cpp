/*
 * Deals the pool blocks out in order from entry 1: first the lanes, then the filled headers, then
 * the rest to kParkedPos. lanes and headers need an element for each lane, and the blocks named
 * must fit in the pool.
 */
#include "headless/BoardPlacing.h"

#include <string>

namespace headless {

void placeBoard(HelloWorld& board, const std::vector<std::vector<int>>& lanes, const std::vector<int>& headers,
                int dropLane) {
    int entry = 1;
    auto put = [&](engine::Point p, int number) {
        board.blockSprite[entry]->stopAllActions();
        board.blockLabel[entry]->stopAllActions();
        board.blockSprite[entry]->setPosition(p);
        board.blockLabel[entry]->setPosition(p);
        board.blockNumber[entry] = number;
        board.blockLabel[entry]->setText(std::to_string(number));
        ++entry;
    };
    for (int lane = 1; lane <= board.laneCount; ++lane) {
        const std::vector<int>& numbers = lanes[lane - 1];
        // Index 0 is the bottom block: with 8 rows, k = 0 gives row 7 and k = 1 gives row 6.
        for (std::size_t k = 0; k < numbers.size(); ++k)
            put(board.cellPos[board.cellOf(lane, board.rows() - 1 - static_cast<int>(k))], numbers[k]);
    }
    for (int lane = 1; lane <= board.laneCount; ++lane)
        if (headers[lane - 1] != 0) put(board.laneHeader[lane]->position(), headers[lane - 1]);
    while (entry < board.poolEnd()) put(kParkedPos, 1);
    board.dropLane = dropLane;
    board.dropMarker->setPosition(board.laneHeader[dropLane]->position());
    board.ColorMake();
}

}  // namespace headless
