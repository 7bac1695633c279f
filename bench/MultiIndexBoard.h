// The board order on Boost.MultiIndex, with the same calls as the server's RankIndex:
// a ranked index in board order (rank and nth in O(log n)) beside a hashed index by
// name. Kept in the benchmarks to weigh the library against the hand-written treap
// (server_rank_index_bench.cpp); the server uses whichever measured better.
#pragma once

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ranked_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/RankingStore.h"

namespace bench {

// Each player is stored once, in one container that offers two views of the same entries. Calls
// that take a name look it up in the hashed view; rankOf then crosses to the ordered view, which
// top walks from the front. An insert or a modify updates both views together, so reads can follow
// any write directly.
class MultiIndexBoard {
public:
    // Sizes only the hash buckets; the ordered view has nothing to reserve.
    void reserve(std::size_t players) { board_.get<ByName>().reserve(players); }
    // A name already on the board keeps its old entry, since the unique name index refuses the
    // insert; place is the call that updates.
    void add(std::string_view name, std::int64_t score, std::int64_t reachedAt) {
        board_.insert(Entry{std::string(name), score, reachedAt});
    }
    // Nothing is left to do here, as each add has already put its entry in order.
    void build() {}

    void place(std::string_view name, std::int64_t score, std::int64_t reachedAt) {
        auto& byName = board_.get<ByName>();
        auto found = byName.find(name, NameHash{}, std::equal_to<std::string_view>{});
        if (found == byName.end()) return add(name, score, reachedAt);
        // Entries are read-only through iterators, because a changed score must move the entry in
        // the ordered view; modify does that move. The name stays as it was, so the new position
        // cannot collide with another player's.
        byName.modify(found, [&](Entry& entry) {
            entry.score = score;
            entry.reachedAt = reachedAt;
        });
    }

    std::optional<std::int64_t> scoreOf(std::string_view name) const {
        const auto& byName = board_.get<ByName>();
        auto found = byName.find(name, NameHash{}, std::equal_to<std::string_view>{});
        if (found == byName.end()) return std::nullopt;
        return found->score;
    }
    int rankOf(std::string_view name) const {
        const auto& byName = board_.get<ByName>();
        auto found = byName.find(name, NameHash{}, std::equal_to<std::string_view>{});
        if (found == byName.end()) return 0;
        const auto& inOrder = board_.get<InOrder>();
        // rank counts from 0, so the leader gets 0 + 1 = 1, which leaves 0 free to mean an unknown
        // name.
        return static_cast<int>(inOrder.rank(board_.project<InOrder>(found))) + 1;
    }
    std::vector<ranking::RankedPlayer> top(int limit) const {
        std::vector<ranking::RankedPlayer> players;
        for (const Entry& entry : board_.get<InOrder>()) {
            // Compared as int before adding, so a zero or negative limit gives an empty list.
            if (static_cast<int>(players.size()) >= limit) break;
            players.push_back({entry.name, entry.score});
        }
        return players;
    }
    std::size_t size() const { return board_.size(); }

private:
    struct Entry {
        std::string name;
        std::int64_t score;
        std::int64_t reachedAt;
    };
    // Higher score first, then the earlier reach, then the name.
    struct BoardOrder {
        bool operator()(const Entry& a, const Entry& b) const {
            if (a.score != b.score) return a.score > b.score;
            if (a.reachedAt != b.reachedAt) return a.reachedAt < b.reachedAt;
            // Names are unique, so this last tie-break keeps two players with equal score and time
            // distinct; without it the ranked_unique index would refuse the second.
            return a.name < b.name;
        }
    };
    // Hashes stored strings and string_view arguments alike, so a lookup builds no temporary
    // std::string.
    struct NameHash {
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // Empty tags that only select a view in get and project.
    struct InOrder {};
    struct ByName {};
    using Board = boost::multi_index_container<
        Entry, boost::multi_index::indexed_by<
                   boost::multi_index::ranked_unique<boost::multi_index::tag<InOrder>,
                                                     boost::multi_index::identity<Entry>, BoardOrder>,
                   boost::multi_index::hashed_unique<boost::multi_index::tag<ByName>,
                                                     boost::multi_index::member<Entry, std::string, &Entry::name>,
                                                     NameHash>>>;
    Board board_;
};

}  // namespace bench
