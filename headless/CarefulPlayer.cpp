#include "headless/CarefulPlayer.h"

#include <algorithm>
#include <vector>

namespace headless {
namespace {

struct Lanes {
    std::vector<int> lane[board::kLaneCount + 1];
};

// A block put on a lane merges with equal tops, as the board's settle step does.
void putOn(std::vector<int>& lane, int n) {
    while (!lane.empty() && lane.back() == n) {
        lane.pop_back();
        ++n;
    }
    lane.push_back(n);
}

// A block resting in the top row ends the game.
constexpr std::size_t kLaneCells = board::kRowCount;
constexpr int kDead = 1 << 29;

bool play(Lanes& lanes, const CarefulMove& move, int dropLane, int falling) {
    if (move.from != 0) {
        if (lanes.lane[move.from].empty()) return false;
        const int n = lanes.lane[move.from].back();
        lanes.lane[move.from].pop_back();
        putOn(lanes.lane[move.to], n);
        if (lanes.lane[move.to].size() >= kLaneCells) return false;
    }
    putOn(lanes.lane[dropLane], falling);
    return lanes.lane[dropLane].size() < kLaneCells;
}

int crowding(const Lanes& lanes) {
    int cost = 0;
    for (int l = 1; l <= board::kLaneCount; ++l) cost += static_cast<int>(lanes.lane[l].size() * lanes.lane[l].size());
    return cost;
}

const std::vector<CarefulMove>& everyMove() {
    static const std::vector<CarefulMove> all = [] {
        std::vector<CarefulMove> moves{{0, 0}};
        for (int from = 1; from <= board::kLaneCount; ++from)
            for (int to = 1; to <= board::kLaneCount; ++to)
                if (from != to) moves.push_back({from, to});
        return moves;
    }();
    return all;
}

int nextLane(int lane) { return lane % board::kLaneCount + 1; }

// The least crowding reachable in `depth` more turns; the three waiting blocks are
// known, so up to three turns ahead nothing is guessed.
int bestCrowding(const Lanes& lanes, int dropLane, const int headers[], int depth) {
    if (depth == 0) return crowding(lanes);
    int best = kDead;
    for (const CarefulMove& move : everyMove()) {
        Lanes after = lanes;
        if (!play(after, move, dropLane, headers[dropLane])) continue;
        best = std::min(best, bestCrowding(after, nextLane(dropLane), headers, depth - 1));
    }
    return best;
}

}  // namespace

CarefulMove pickCarefulMove(const HelloWorld& board) {
    Lanes now;
    int headers[board::kLaneCount + 1] = {};
    for (int l = 1; l <= board::kLaneCount; ++l) {
        now.lane[l] = board.laneNumbers(l);
        headers[l] = board.headerNumber(l);
    }
    const int drop = board.dropLane;
    CarefulMove best;
    int bestCost = kDead + 1;
    for (const CarefulMove& first : everyMove()) {
        Lanes after = now;
        if (!play(after, first, drop, headers[drop])) continue;
        const int cost = bestCrowding(after, nextLane(drop), headers, 1);
        if (cost < bestCost) {
            bestCost = cost;
            best = first;
        }
    }
    return best;
}

}  // namespace headless
