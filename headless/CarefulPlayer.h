// A careful player for the tests and the benchmarks that want long games: it reads the
// lanes and the three waiting blocks and picks the turn that leaves the lanes least
// crowded two turns on, so its games last hundreds of turns, as a good player's do.
#pragma once

#include "board/HelloWorld.h"

namespace headless {

// A turn: from 0 for a plain drop, else the top block of lane `from` onto lane `to`,
// then the drop.
struct CarefulMove {
    int from = 0;
    int to = 0;
};

CarefulMove pickCarefulMove(const HelloWorld& board);

}  // namespace headless
