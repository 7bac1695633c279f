/*
 * Keeps players in board order in a treap and finds them by name through a hash table; both refer
 * to a player by id, its position in nodes_. A bulk load calls add for each player and then build,
 * which links the tree: until then they can be found by name but are not on the board. Later
 * changes go through place, which takes a known node out, updates it and inserts it again by split
 * and merge. Ranks are summed from subtree counts, so whatever relinks nodes must recount them.
 */
#include "server/store/RankIndex.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace ranking {

namespace {

std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

void RankIndex::reserve(std::size_t players) {
    nodes_.reserve(players);
    names_.reserve(players * 10);
    // The size stays a power of two, as the probes mask the hash with size - 1. Room for 1000
    // players takes 2048 slots.
    std::size_t slots = 16;
    while (slots < players * 2) slots *= 2;
    if (slots > table_.size()) {
        table_.assign(slots, kNone);
        // A name's slot depends on the table size, so every node is entered afresh.
        for (Id id = 0; id < nodes_.size(); ++id) addToTable(id);
    }
}

bool RankIndex::before(Id a, Id b) const {
    const Node& x = nodes_[a];
    const Node& y = nodes_[b];
    if (x.score != y.score) return x.score > y.score;
    if (x.reachedAt != y.reachedAt) return x.reachedAt < y.reachedAt;
    // The name settles the last tie, so two different names never compare equal and each player
    // has one definite place.
    return nameOf(a) < nameOf(b);
}

RankIndex::Id RankIndex::newNode(std::string_view name, std::int64_t score, std::int64_t reachedAt) {
    Node node;
    node.score = score;
    node.reachedAt = reachedAt;
    // An offset, not a pointer: names_ may move its buffer as it grows.
    node.nameAt = static_cast<std::uint32_t>(names_.size());
    node.nameLength = static_cast<std::uint32_t>(name.size());
    node.priority = static_cast<std::uint32_t>(random_());
    names_.append(name);
    nodes_.push_back(node);
    Id id = static_cast<Id>(nodes_.size() - 1);
    // Comes after both appends, since the table reads the name through the node and counts the new
    // node in its load.
    addToTable(id);
    return id;
}

void RankIndex::add(std::string_view name, std::int64_t score, std::int64_t reachedAt) {
    newNode(name, score, reachedAt);
}

// Sorts everyone into board order and builds the treap over them in one pass (the
// classic stack build of a tree over sorted keys with heap-ordered priorities).
void RankIndex::build() {
    std::vector<Id> order(nodes_.size());
    std::iota(order.begin(), order.end(), Id{0});
    std::sort(order.begin(), order.end(), [this](Id a, Id b) { return before(a, b); });
    std::vector<Id> spine;  // the right edge of the tree built so far
    for (Id id : order) {
        Node& node = nodes_[id];
        node.left = node.right = kNone;
        Id lastPopped = kNone;
        // Spine nodes of lower priority come earlier on the board, so they become the new node's
        // left subtree; the last one popped is that subtree's top. With priorities 5, 3, 8 in
        // board order, 3 hangs right of 5, then 8 pops both and takes 5 as its left child.
        while (!spine.empty() && nodes_[spine.back()].priority < node.priority) {
            lastPopped = spine.back();
            spine.pop_back();
        }
        node.left = lastPopped;
        if (!spine.empty()) nodes_[spine.back()].right = id;
        spine.push_back(id);
    }
    root_ = spine.empty() ? kNone : spine.front();
    recountAll(root_);
}

std::uint32_t RankIndex::recountAll(Id id) {
    if (id == kNone) return 0;
    nodes_[id].count = 1 + recountAll(nodes_[id].left) + recountAll(nodes_[id].right);
    return nodes_[id].count;
}

// Everything in `tree` before `key` goes to `lower`, the rest to `upper`.
void RankIndex::split(Id tree, Id key, Id& lower, Id& upper) {
    if (tree == kNone) {
        lower = upper = kNone;
        return;
    }
    // The tree's root and its left side belong to `lower`; only the right side can hold nodes for
    // both, so it is split further and its lower part is hung back.
    if (before(tree, key)) {
        Id rest = kNone;
        split(nodes_[tree].right, key, rest, upper);
        nodes_[tree].right = rest;
        lower = tree;
    } else {
        Id rest = kNone;
        split(nodes_[tree].left, key, lower, rest);
        nodes_[tree].left = rest;
        upper = tree;
    }
    recount(tree);
}

// Joins two treaps where everything in `lower` comes before everything in `upper`.
RankIndex::Id RankIndex::merge(Id lower, Id upper) {
    if (lower == kNone) return upper;
    if (upper == kNone) return lower;
    // The higher priority becomes the root, which keeps the heap order; the other treap is merged
    // into the side facing it.
    if (nodes_[lower].priority > nodes_[upper].priority) {
        Id joined = merge(nodes_[lower].right, upper);
        nodes_[lower].right = joined;
        recount(lower);
        return lower;
    }
    Id joined = merge(lower, nodes_[upper].left);
    nodes_[upper].left = joined;
    recount(upper);
    return upper;
}

// Steers by before(), so the node must be in the tree and still carry the score and time it was
// inserted with. Its two subtrees merge into its place.
RankIndex::Id RankIndex::erase(Id tree, Id id) {
    if (tree == id) return merge(nodes_[id].left, nodes_[id].right);
    if (before(id, tree)) {
        Id rest = erase(nodes_[tree].left, id);
        nodes_[tree].left = rest;
    } else {
        Id rest = erase(nodes_[tree].right, id);
        nodes_[tree].right = rest;
    }
    recount(tree);
    return tree;
}

void RankIndex::insert(Id id) {
    nodes_[id].left = nodes_[id].right = kNone;
    nodes_[id].count = 1;
    Id lower = kNone;
    Id upper = kNone;
    split(root_, id, lower, upper);
    root_ = merge(merge(lower, id), upper);
}

void RankIndex::place(std::string_view name, std::int64_t score, std::int64_t reachedAt) {
    Id id = find(name);
    if (id == kNone) return insert(newNode(name, score, reachedAt));
    // Out of the tree before the score changes: the search for the node follows its old place.
    root_ = erase(root_, id);
    nodes_[id].score = score;
    nodes_[id].reachedAt = reachedAt;
    insert(id);
}

std::optional<std::int64_t> RankIndex::scoreOf(std::string_view name) const {
    Id id = find(name);
    if (id == kNone) return std::nullopt;
    return nodes_[id].score;
}

int RankIndex::rankOf(std::string_view name) const {
    Id id = find(name);
    if (id == kNone) return 0;
    std::uint32_t ahead = 0;
    // Each step to the right passes a node and its whole left subtree, all ahead of the player.
    // Passing a root with 3 nodes on its left gives 4 ahead; a player with 2 in its own left
    // subtree is then 4 + 2 + 1 = 7th.
    for (Id at = root_; at != id && at != kNone;) {
        if (before(id, at)) {
            at = nodes_[at].left;
        } else {
            ahead += countOf(nodes_[at].left) + 1;
            at = nodes_[at].right;
        }
    }
    return static_cast<int>(ahead + countOf(nodes_[id].left) + 1);
}

std::vector<RankedPlayer> RankIndex::top(int limit) const {
    std::vector<RankedPlayer> players;
    std::vector<Id> path;
    Id at = root_;
    // Walks in order without recursion: `path` holds the ancestors whose turn is still to come,
    // and the walk stops at `limit`. A limit of zero or less gives an empty list.
    while ((at != kNone || !path.empty()) && static_cast<int>(players.size()) < limit) {
        while (at != kNone) {
            path.push_back(at);
            at = nodes_[at].left;
        }
        at = path.back();
        path.pop_back();
        players.push_back({std::string(nameOf(at)), nodes_[at].score});
        at = nodes_[at].right;
    }
    return players;
}

RankIndex::Id RankIndex::find(std::string_view name) const {
    if (table_.empty()) return kNone;
    std::size_t mask = table_.size() - 1;
    // Ends at a free slot, which exists because the table is kept at most half full.
    for (std::size_t slot = hashOf(name) & mask; table_[slot] != kNone; slot = (slot + 1) & mask) {
        if (nameOf(table_[slot]) == name) return table_[slot];
    }
    return kNone;
}

void RankIndex::addToTable(Id id) {
    // The 9th node finds 18 > 16 and doubles the table to 32 slots; the first finds it empty and
    // gets 16.
    if ((nodes_.size()) * 2 > table_.size()) return growTable();  // growTable adds every node, this one too
    std::size_t mask = table_.size() - 1;
    std::size_t slot = hashOf(nameOf(id)) & mask;
    while (table_[slot] != kNone) slot = (slot + 1) & mask;
    table_[slot] = id;
}

void RankIndex::growTable() {
    table_.assign(std::max<std::size_t>(16, table_.size() * 2), kNone);
    for (Id id = 0; id < nodes_.size(); ++id) addToTable(id);
}

}  // namespace ranking
