// The ranking order in memory: every player with the best score and when it was first
// reached, in board order (higher score first, then the earlier reach). The place of
// any player and the top of the board are read in O(log n), so a list load costs the
// same for the millionth player as for the first.
//
// Not thread-safe on its own; the store guards it.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/RankingStore.h"

namespace ranking {

class RankIndex {
public:
    RankIndex() = default;
    // The board points into the name table: a copy would point into the original.
    RankIndex(const RankIndex&) = delete;
    RankIndex& operator=(const RankIndex&) = delete;

    // Makes room for this many players ahead of a bulk load.
    void reserve(std::size_t players) { places_.reserve(players); }

    // Adds the player, or moves a known one to the new best. Reach times are unique
    // (the store makes them so), which makes the order total.
    void place(const std::string& name, std::int64_t score, std::int64_t reachedAt);

    // The best score of a known player; nothing for a name nobody holds.
    std::optional<std::int64_t> scoreOf(const std::string& name) const;
    // The 1-based place on the board, 0 for a name nobody holds.
    int rankOf(const std::string& name) const;
    // The first `limit` players in board order.
    std::vector<RankedPlayer> top(int limit) const;
    std::size_t size() const { return places_.size(); }

private:
    struct Place {
        std::int64_t score;
        std::int64_t reachedAt;
    };
    struct BoardOrder {
        bool operator()(const Place& a, const Place& b) const {
            if (a.score != b.score) return a.score > b.score;
            return a.reachedAt < b.reachedAt;
        }
    };
    // An order-statistic tree: besides lookups, it counts the places ahead of any key.
    using Board = __gnu_pbds::tree<Place, const std::string*, BoardOrder, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

    std::unordered_map<std::string, Place> places_;  // its keys are the names the board points at
    Board board_;
};

}  // namespace ranking
