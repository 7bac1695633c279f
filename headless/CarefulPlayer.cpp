/*
 * Searches the coming turns exhaustively and returns the first move of the best line found.
 * pickCarefulMove copies the board's lanes and headers into plain arrays, plays each possible move
 * on a copy, and lets bestCrowding recurse over the turns after it. The real board is only read.
 */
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
    // Merging repeats down the lane: putting 1 on {3, 2, 1} makes 2, then 3, then 4, leaving {4}.
    while (!lane.empty() && lane.back() == n) {
        lane.pop_back();
        ++n;
    }
    lane.push_back(n);
}

// A block resting in the top row ends the game.
constexpr std::size_t kLaneCells = board::kRowCount;
constexpr int kDead = 1 << 29;  // above any crowding

// Plays one turn in place. It returns false when the lane to lift from is empty or a lane ends up
// full, and lanes may then be half changed, so callers pass a copy.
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

int crowding(const Lanes& lanes, const CarefulStyle& style) {
    int cost = 0;
    for (int l = 1; l <= board::kLaneCount; ++l) {
        const auto& lane = lanes.lane[l];
        // Squaring favours even lanes: heights 2 and 2 cost 64, heights 4 and 0 cost 128.
        cost += 8 * static_cast<int>(lane.size() * lane.size());
        for (std::size_t i = 1; i < lane.size(); ++i) cost += lane[i] > lane[i - 1] ? style.unsortedCost : 0;
    }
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
int bestCrowding(const Lanes& lanes, int dropLane, const int headers[], int depth, const CarefulStyle& style) {
    if (depth == 0) return crowding(lanes, style);
    int best = kDead;
    for (const CarefulMove& move : everyMove()) {
        Lanes after = lanes;
        if (!play(after, move, dropLane, headers[dropLane])) continue;
        best = std::min(best, bestCrowding(after, nextLane(dropLane), headers, depth - 1, style));
    }
    return best;
}

}  // namespace

CarefulMove pickCarefulMove(const HelloWorld& board, const CarefulStyle& style) {
    Lanes now;
    int headers[board::kLaneCount + 1] = {};
    for (int l = 1; l <= board::kLaneCount; ++l) {
        now.lane[l] = board.laneNumbers(l);
        headers[l] = board.headerNumber(l);
    }
    const int drop = board.dropLane;
    CarefulMove best;
    // One above kDead, so a move that survives this turn but loses later is still picked; with no
    // surviving move the default, a plain drop, is returned. Ties keep the earlier move, and the
    // plain drop is tried first.
    int bestCost = kDead + 1;
    for (const CarefulMove& first : everyMove()) {
        Lanes after = now;
        if (!play(after, first, drop, headers[drop])) continue;
        const int cost = bestCrowding(after, nextLane(drop), headers, std::clamp(style.lookahead, 0, 2), style);
        if (cost < bestCost) {
            bestCost = cost;
            best = first;
        }
    }
    return best;
}

}  // namespace headless
