/*
 * Keeps each player in two structures, a table by name and a tree in board order, which place()
 * changes together. Lookups by name start in the table; the tree then gives the rank.
 */
#include "server/RankIndex.h"

namespace ranking {

void RankIndex::place(const std::string& name, std::int64_t score, std::int64_t reachedAt) {
    auto [entry, added] = places_.try_emplace(name, Place{score, reachedAt});
    if (!added) {
        // The old place is the tree's key, so it must be erased before the table's entry is
        // overwritten.
        board_.erase(entry->second);
        entry->second = Place{score, reachedAt};
    }
    // The pointer stays good when the table grows: rehashing an unordered_map does not move its
    // keys.
    board_.insert({entry->second, &entry->first});
}

std::optional<std::int64_t> RankIndex::scoreOf(const std::string& name) const {
    auto entry = places_.find(name);
    if (entry == places_.end()) return std::nullopt;
    return entry->second.score;
}

int RankIndex::rankOf(const std::string& name) const {
    auto entry = places_.find(name);
    if (entry == places_.end()) return 0;
    // order_of_key() counts the places strictly ahead, so the leader gets 0 + 1.
    return static_cast<int>(board_.order_of_key(entry->second)) + 1;
}

std::vector<RankedPlayer> RankIndex::top(int limit) const {
    std::vector<RankedPlayer> players;
    for (auto it = board_.begin(); it != board_.end() && static_cast<int>(players.size()) < limit; ++it) {
        players.push_back({*it->second, it->first.score});
    }
    return players;
}

}  // namespace ranking
