// The ranking order in memory: every player with the best score and when it was first
// reached, in board order (higher score first, then the earlier reach, then the name).
// The place of any player and the top of the board are read in O(log n), so a list
// load costs the same for the millionth player as for the first.
//
// A treap (a binary search tree balanced by random priorities) whose nodes also count
// their subtree, laid out in one array with the names in one buffer: no allocation per
// player, about 60 bytes per player, and a million players built in well under a second.
//
// Not thread-safe on its own; the store guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/RankingStore.h"

namespace ranking {

class RankIndex {
public:
    // Makes room for this many players ahead of a bulk load.
    void reserve(std::size_t players);

    // At start-up: adds a player not yet on the board (in any order), then build() puts
    // everyone added so far on it at once.
    void add(std::string_view name, std::int64_t score, std::int64_t reachedAt);
    void build();

    // Adds the player, or moves a known one to the new best.
    void place(std::string_view name, std::int64_t score, std::int64_t reachedAt);

    // The best score of a known player; nothing for a name nobody holds.
    std::optional<std::int64_t> scoreOf(std::string_view name) const;
    // The 1-based place on the board, 0 for a name nobody holds.
    int rankOf(std::string_view name) const;
    // The first `limit` players in board order.
    std::vector<RankedPlayer> top(int limit) const;
    std::size_t size() const { return nodes_.size(); }

private:
    using Id = std::uint32_t;
    static constexpr Id kNone = UINT32_MAX;

    struct Node {
        std::int64_t score;
        std::int64_t reachedAt;
        std::uint32_t nameAt;  // in names_
        std::uint32_t nameLength;
        Id left = kNone;
        Id right = kNone;
        std::uint32_t count = 1;  // nodes in this subtree
        std::uint32_t priority;
    };

    std::string_view nameOf(Id id) const { return {names_.data() + nodes_[id].nameAt, nodes_[id].nameLength}; }
    bool before(Id a, Id b) const;
    std::uint32_t countOf(Id id) const { return id == kNone ? 0 : nodes_[id].count; }
    void recount(Id id) { nodes_[id].count = 1 + countOf(nodes_[id].left) + countOf(nodes_[id].right); }
    std::uint32_t recountAll(Id id);

    Id newNode(std::string_view name, std::int64_t score, std::int64_t reachedAt);
    void split(Id tree, Id key, Id& lower, Id& upper);
    Id merge(Id lower, Id upper);
    Id erase(Id tree, Id id);
    void insert(Id id);

    Id find(std::string_view name) const;
    void addToTable(Id id);
    void growTable();

    std::vector<Node> nodes_;
    std::string names_;
    std::vector<Id> table_;  // open addressing by name hash; kNone is a free slot
    Id root_ = kNone;
    std::mt19937 random_{20240601};
};

}  // namespace ranking
