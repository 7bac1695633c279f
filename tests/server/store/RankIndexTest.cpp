// The in-memory board against the database file it mirrors: after any mix of
// registrations, raises, kept scores and ties, every rank and the top of the board read
// from memory are what the file says, and a reopened store rebuilds the same board.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <map>

#include "tests/server/store/SqliteStoreFixture.h"
#include "server/store/RankIndex.h"
#include "server/store/SqliteConnection.h"
#include "server/store/SqliteRankingStore.h"

namespace {

// The board the slow way: every player, sorted, for each question.
struct PlainBoard {
    struct Entry {
        std::int64_t score;
        std::int64_t reachedAt;
    };
    std::map<std::string, Entry> players;

    // Higher score first, then the earlier reach time, then the name. For a 500 reached at 10, b
    // 500 at 5 and c 700 at 20 the order is c, b, a. The name makes the order total, so std::sort
    // has exactly one correct result even when both numbers tie.
    std::vector<std::string> ordered() const {
        std::vector<std::string> names;
        for (const auto& [name, entry] : players) names.push_back(name);
        std::sort(names.begin(), names.end(), [this](const std::string& a, const std::string& b) {
            const Entry& x = players.at(a);
            const Entry& y = players.at(b);
            if (x.score != y.score) return x.score > y.score;
            if (x.reachedAt != y.reachedAt) return x.reachedAt < y.reachedAt;
            return a < b;
        });
        return names;
    }
};

void expectSameBoard(const ranking::RankIndex& index, const PlainBoard& plain, const std::string& when) {
    std::vector<std::string> ordered = plain.ordered();
    // The sizes must agree before places are compared; a surplus player in the index would
    // otherwise go unnoticed by a loop over the plain board. The assertion leaves only this
    // helper, not the calling test.
    ASSERT_EQ(index.size(), ordered.size()) << when;
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        // Places count from 0 and ranks from 1, so the first name must have rank 1.
        EXPECT_EQ(index.rankOf(ordered[place]), static_cast<int>(place + 1)) << ordered[place] << " " << when;
        EXPECT_EQ(index.scoreOf(ordered[place]), plain.players.at(ordered[place]).score) << when;
    }
    std::vector<std::string> top;
    for (const auto& player : index.top(20)) top.push_back(player.name);
    // Cut to 20 only now, because the loop above needs the full order. A board of fewer than 20
    // keeps its size.
    ordered.resize(std::min<std::size_t>(ordered.size(), 20));
    EXPECT_EQ(top, ordered) << when;
    // An absent player has rank 0 and no score. The generated names all begin with "play", so this
    // one can never be on the board.
    EXPECT_EQ(index.rankOf("never1"), 0);
    EXPECT_FALSE(index.scoreOf("never1"));
}

TEST(RankIndex, KeepsTheBoardOrderThroughLoadsAndMoves) {
    struct Mix {
        const char* why;
        int loaded;          // players put on the board at start-up
        int moves;           // registrations and raises after it
        int distinctScores;  // few: many ties on score (and then on reach time)
        int distinctReaches;
    };
    const std::vector<Mix> mixes = {
        {"empty start", 0, 400, 1000, 1000000},
        {"large start, spread scores", 3000, 400, 1000000, 1000000},
        {"ties on score", 500, 400, 3, 1000000},
        {"ties on score and reach time", 500, 400, 3, 2},
        {"one player", 1, 1, 5, 5},
    };
    for (const auto& mix : mixes) {
        // A fixed seed gives each run the same sequence, so a failing mix can be repeated.
        std::mt19937 random(11);
        ranking::RankIndex index;
        PlainBoard plain;
        // Numbers start at 1000 and reach at most 4199 here, so they all have four digits and the
        // names sort as text in the same order as their numbers.
        auto name = [](int i) { return "play" + std::to_string(1000 + i); };
        // The start-up sequence: reserve, one add per player, then a single build before the first
        // question is put to the index. Later changes go through place instead.
        index.reserve(static_cast<std::size_t>(mix.loaded));
        for (int i = 0; i < mix.loaded; ++i) {
            std::int64_t score = random() % mix.distinctScores;
            std::int64_t reached = random() % mix.distinctReaches;
            index.add(name(i), score, reached);
            plain.players[name(i)] = {score, reached};
        }
        index.build();
        expectSameBoard(index, plain, std::string(mix.why) + ", loaded");
        for (int step = 0; step < mix.moves; ++step) {
            // Draws from 200 more names than were loaded, so the moves mix new players with known
            // ones: with 500 loaded, indexes 500 to 699 are new. The score is drawn afresh too, so
            // a known player can move down as well as up.
            std::string who = name(static_cast<int>(random() % (mix.loaded + 200)));
            std::int64_t score = random() % mix.distinctScores;
            std::int64_t reached = random() % mix.distinctReaches;
            index.place(who, score, reached);
            plain.players[who] = {score, reached};
        }
        expectSameBoard(index, plain, std::string(mix.why) + ", moved");
    }
}

using ranking::Query;
using ranking::SqliteConnection;
using ranking::SqliteRankingStore;

// The board as the file holds it, counted the slow way.
constexpr const char* kRankInFile =
    "SELECT 1"
    " + (SELECT COUNT(*) FROM players WHERE score > me.score)"
    " + (SELECT COUNT(*) FROM players WHERE score = me.score AND reached_at < me.reached_at)"
    " FROM players AS me WHERE me.name = ?1";
// Like the count above, this does not break ties by name. Rows equal in both score and reached_at
// would share a rank there, and SQLite promises no order between them here, so the comparison
// depends on reach times that differ among equal scores.
constexpr const char* kTopInFile = "SELECT name, score FROM players ORDER BY score DESC, reached_at ASC LIMIT 20";

class RankIndexTest : public SqliteStoreFixture {
protected:
    // Every player's rank and the top 20 from the store, compared with the file's.
    void expectBoardMatchesFile(SqliteRankingStore& store, const std::vector<std::string>& names,
                                const std::string& when) {
        std::string error;
        // A plain connection of its own, opened while the store is in use, so the expected values
        // come from the committed rows and not from the store's memory.
        auto file = SqliteConnection::open(path(), error);
        ASSERT_TRUE(file) << error;
        for (const auto& name : names) {
            Query rank(file->statement(kRankInFile));
            rank.bind(1, name);
            // The query counts the rows ahead and adds one: with 700 reached at 5, 500 at 3 and
            // 500 at 9, the last gets 1 + 1 + 1 = 3. A name without a row yields no result and is
            // expected at rank 0.
            int expected = rank.nextRow() ? static_cast<int>(rank.integerColumn(0)) : 0;
            EXPECT_EQ(store.rankOf(name), expected) << name << " " << when;
        }
        Query top(file->statement(kTopInFile));
        std::vector<std::string> expected;
        while (top.nextRow()) expected.push_back(top.textColumn(0) + " " + std::to_string(top.integerColumn(1)));
        std::vector<std::string> seen;
        for (const auto& player : store.topScores(20).value_or(std::vector<ranking::RankedPlayer>{})) {
            seen.push_back(player.name + " " + std::to_string(player.score));
        }
        EXPECT_EQ(seen, expected) << when;
    }
};

TEST_F(RankIndexTest, RanksFromMemoryMatchTheFile) {
    struct Mix {
        const char* why;
        int players;
        int distinctScores;  // few distinct scores: many ties
        // Handed to the store when it is opened. The constant clock reads 42 for each write, so
        // the order among equal scores cannot come from the clock moving on.
        ranking::MicrosecondClock clock;
    };
    const std::vector<Mix> mixes = {
        {"spread scores", 60, 100000, ranking::systemMicroseconds},
        {"many ties", 60, 4, ranking::systemMicroseconds},
        {"many ties, clock standing still", 60, 4, [] { return std::int64_t{42}; }},
    };
    for (const auto& mix : mixes) {
        // Each mix needs a fresh database; players left from the one before would already hold
        // names and scores.
        emptyFolder();
        std::mt19937 random(7);
        std::vector<std::string> names;
        for (int i = 0; i < mix.players; ++i) names.push_back("play" + std::to_string(100 + i));
        names.push_back("nobody1");  // never registered
        {
            auto store = open(mix.clock);
            ASSERT_TRUE(store);
            for (int step = 0; step < 600; ++step) {
                // The draw covers all 61 names, the last one included, and the calls' results are
                // ignored. Repeated registrations and uploads for unregistered names are part of
                // the mix; what counts is that memory and file agree afterwards.
                const std::string& name = names[random() % names.size()];
                if (random() % 3 == 0) {
                    store->registerName(name);
                } else {
                    store->submitScore(name, static_cast<std::int64_t>(random() % mix.distinctScores) * 16);
                }
                // Compares after steps 149, 299, 449 and 599, so the last check follows the final
                // write.
                if (step % 150 == 149) expectBoardMatchesFile(*store, names, mix.why);
            }
        }
        // The first store went out of scope with the block above, which is needed because a
        // database file admits one store at a time. This one has only the file to rebuild its
        // board from.
        auto reopened = open(mix.clock);
        ASSERT_TRUE(reopened);
        expectBoardMatchesFile(*reopened, names, std::string(mix.why) + ", reopened");
    }
}

TEST_F(RankIndexTest, ConcurrentWritersAllLandAndRankInOrder) {
    auto store = open();
    ASSERT_TRUE(store);
    constexpr int kWriters = 32;
    std::vector<std::thread> writers;
    std::vector<std::string> names;
    // The list is complete before a thread starts. The threads hold a reference to it, and a later
    // push_back could move the strings while they are being read.
    for (int w = 0; w < kWriters; ++w) names.push_back("thread" + std::to_string(10 + w));
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&store, &names, w] {
            EXPECT_EQ(store->registerName(names[w]), ranking::RegisterResult::Registered);
            // Each score beats the writer's last, so each is a raise: writer 5 sends 11, 21, up to
            // 201. The remainder leaves final scores of 200 to 203, each shared by eight writers,
            // so reach time has to settle the ties.
            for (int s = 1; s <= 20; ++s) EXPECT_EQ(store->submitScore(names[w], s * 10 + w % 4), ranking::SubmitResult::Raised);
            // Below the lowest score a writer sends, which is 10, so it must leave the best score
            // alone.
            EXPECT_EQ(store->submitScore(names[w], 5), ranking::SubmitResult::Kept);
        });
    }
    // All writers must have finished before the comparison, which reads the file and the store in
    // separate steps and would see them differ if a commit fell in between.
    for (auto& writer : writers) writer.join();
    expectBoardMatchesFile(*store, names, "after concurrent writers");
}

TEST_F(RankIndexTest, OneStorePerDatabaseFile) {
    auto first = open();
    ASSERT_TRUE(first);
    std::string error;
    // Refused even within the same process while `first` is alive. Resetting it below gives the
    // file up, and the same call then succeeds.
    EXPECT_FALSE(SqliteRankingStore::open(path(), error));
    EXPECT_NE(error.find("another ranking server already uses this database"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(SqliteRankingStore::open(path(), error)) << "the file is free again: " << error;
}

}  // namespace
