// The replay with its clock chosen, and the board it ended on: for the tests that show
// the two clocks agree, and for the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "proof/GameReplay.h"

class HelloWorld;

namespace proof {

enum class ReplayClock {
    FrameByFrame,  // 1/60 s steps, as the game runs on screen
    ToNextEnd,     // straight to the end of the next running animation
};

struct ReplayRun {
    ReplayResult result;
    std::string board;  // the lanes and headers at the end, bottom first: "1 2 3|4|5 6|h 1 2 1"
    long long steps = 0;
};

// The lanes bottom first, the headers and the score: "1 2|3||h 1 2 1 s12".
std::string boardText(const HelloWorld& board);

ReplayRun replayWithClock(std::uint32_t seed, std::string_view actions, ReplayClock clock);

}  // namespace proof
