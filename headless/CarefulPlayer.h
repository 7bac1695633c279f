// A careful player for the tests and the benchmarks that want long games: it reads the
// lanes and the three waiting blocks and picks the turn that leaves the lanes least
// crowded a few turns on, so its games last hundreds of turns, as a good player's do.
#pragma once

#include "board/HelloWorld.h"

namespace headless {

// A turn: from 0 for a plain drop, else the top block of lane `from` onto lane `to`,
// then the drop.
struct CarefulMove {
    int from = 0;
    int to = 0;
};

// How the player weighs a position: the crowding of the lanes (the sum of their heights
// squared, times 8) after `lookahead` more turns (1 or 2: the waiting blocks are known up
// to two turns on), plus `unsortedCost` for every block standing on a smaller one (it
// can no longer merge down). The plain style lasts a few hundred turns; {2, 4} lasts
// past 500 on some seeds.
struct CarefulStyle {
    int lookahead = 1;
    int unsortedCost = 0;
};

CarefulMove pickCarefulMove(const HelloWorld& board, const CarefulStyle& style = {});

}  // namespace headless
