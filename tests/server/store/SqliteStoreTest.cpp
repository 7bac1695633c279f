// The SQLite store on its own: ranking order under an unhelpful clock, and reopening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/store/SqliteStoreFixture.h"
#include "server/store/SqliteRankingStore.h"

namespace {

using ranking::RegisterResult;
using ranking::SqliteRankingStore;
using ranking::SubmitResult;

class SqliteStoreTest : public SqliteStoreFixture {
protected:
    static std::vector<std::string> names(SqliteRankingStore& store) {
        std::vector<std::string> shown;
        auto top = store.topScores(20);
        EXPECT_TRUE(top);
        for (const auto& player : top.value_or(std::vector<ranking::RankedPlayer>{})) shown.push_back(player.name);
        return shown;
    }
};

TEST_F(SqliteStoreTest, EqualScoresKeepTheirOrderWhateverTheClockDoes) {
    struct ClockCase {
        const char* why;
        ranking::MicrosecondClock clock;
    };
    std::int64_t backwards = 1'000'000'000;
    const std::vector<ClockCase> clocks = {
        {"standing still", [] { return std::int64_t{5'000}; }},
        {"running backwards", [&backwards] { return backwards -= 1000; }},
    };
    for (const auto& clockCase : clocks) {
        emptyFolder();
        auto store = open(clockCase.clock);
        ASSERT_TRUE(store);
        for (const char* name : {"aaaa", "bbbb", "cccc"}) ASSERT_EQ(store->registerName(name), RegisterResult::Registered);
        ASSERT_EQ(store->submitScore("cccc", 64), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("aaaa", 64), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("bbbb", 64), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("cccc", 64), SubmitResult::Kept);
        EXPECT_EQ(names(*store), (std::vector<std::string>{"cccc", "aaaa", "bbbb"})) << clockCase.why;
        EXPECT_EQ(store->rankOf("bbbb"), 3) << clockCase.why;
    }
}

TEST_F(SqliteStoreTest, ReopenedStoreRanksNewScoresAfterOldOnes) {
    // A clock that was set back between two runs of the server.
    {
        auto store = open([] { return std::int64_t{9'000'000}; });
        ASSERT_EQ(store->registerName("old1"), RegisterResult::Registered);
        ASSERT_EQ(store->submitScore("old1", 128), SubmitResult::Raised);
    }
    auto store = open([] { return std::int64_t{1'000}; });
    EXPECT_EQ(store->registerName("old1"), RegisterResult::NameTaken);
    ASSERT_EQ(store->registerName("new1"), RegisterResult::Registered);
    ASSERT_EQ(store->submitScore("new1", 128), SubmitResult::Raised);
    EXPECT_EQ(names(*store), (std::vector<std::string>{"old1", "new1"}));
    EXPECT_EQ(store->rankOf("new1"), 2);
    EXPECT_EQ(store->rankOf("nobody"), 0);
    EXPECT_EQ(store->submitScore("nobody", 5), SubmitResult::UnknownName);
}

TEST_F(SqliteStoreTest, NamesAreStoredAsDataNeverAsSql) {
    auto store = open(ranking::systemMicroseconds);
    // The store does not rely on the request checks for this.
    const std::string hostile = "x'); DROP TABLE players; --";
    EXPECT_EQ(store->registerName(hostile), RegisterResult::Registered);
    EXPECT_EQ(store->submitScore(hostile, 7), SubmitResult::Raised);
    EXPECT_EQ(store->rankOf(hostile), 1);
    EXPECT_EQ(names(*store), std::vector<std::string>{hostile});
}

}  // namespace
