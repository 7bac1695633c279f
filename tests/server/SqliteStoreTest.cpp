// The SQLite store on its own: ranking order under an unhelpful clock, and reopening.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "server/SqliteRankingStore.h"

namespace {

using ranking::RegisterResult;
using ranking::SqliteRankingStore;
using ranking::SubmitResult;

// Each test works on a database file in a folder of its own and passes in the clock the store is
// to use, so a test decides what time the store sees.
class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, the counter the tests
        // within one program.
        dir_ = std::filesystem::temp_directory_path() /
               ("quarvo-store-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // With the error code, a folder that cannot be removed does not throw out of the teardown.
        std::filesystem::remove_all(dir_, ec);
    }

    // The file name is fixed, so a second call in the same test reopens the same database, with
    // whatever clock it is given.
    std::unique_ptr<SqliteRankingStore> open(ranking::MicrosecondClock clock) {
        std::string error;
        auto store = SqliteRankingStore::open((dir_ / "ranking.db").string(), error, std::move(clock));
        EXPECT_TRUE(store) << error;
        return store;
    }

    static std::vector<std::string> names(SqliteRankingStore& store) {
        std::vector<std::string> shown;
        auto top = store.topScores(20);
        EXPECT_TRUE(top);
        // A failed read counts as an empty list: the caller's comparison then fails as well, and
        // nothing reads a missing value.
        for (const auto& player : top.value_or(std::vector<ranking::RankedPlayer>{})) shown.push_back(player.name);
        return shown;
    }

    std::filesystem::path dir_;
};

TEST_F(SqliteStoreTest, EqualScoresKeepTheirOrderWhateverTheClockDoes) {
    struct ClockCase {
        const char* why;
        ranking::MicrosecondClock clock;
    };
    // Captured by reference and lowered by 1000 at each call, so the store sees 999'999'000, then
    // 999'998'000 and so on.
    std::int64_t backwards = 1'000'000'000;
    const std::vector<ClockCase> clocks = {
        {"standing still", [] { return std::int64_t{5'000}; }},
        {"running backwards", [&backwards] { return backwards -= 1000; }},
    };
    for (const auto& clockCase : clocks) {
        std::error_code ec;
        // Each clock starts with an empty folder, or the names would still be taken from the case
        // before. The store of that case was closed at the end of its round.
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_);
        auto store = open(clockCase.clock);
        ASSERT_TRUE(store);
        for (const char* name : {"aaaa", "bbbb", "cccc"}) ASSERT_EQ(store->registerName(name), RegisterResult::Registered);
        // The scores arrive in an order that is neither that of the names nor that of
        // registration, so only the order of reaching 64 gives cccc, aaaa, bbbb.
        ASSERT_EQ(store->submitScore("cccc", 64), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("aaaa", 64), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("bbbb", 64), SubmitResult::Raised);
        // Sending an equal score again is no raise and must not cost cccc its first place.
        ASSERT_EQ(store->submitScore("cccc", 64), SubmitResult::Kept);
        EXPECT_EQ(names(*store), (std::vector<std::string>{"cccc", "aaaa", "bbbb"})) << clockCase.why;
        EXPECT_EQ(store->rankOf("bbbb"), 3) << clockCase.why;
    }
}

TEST_F(SqliteStoreTest, ReopenedStoreRanksNewScoresAfterOldOnes) {
    // A clock that was set back between two runs of the server.
    {
        // The braces close this store before the file is opened again. Its clock stands at
        // 9'000'000 and the next one at 1'000, so ranking ties by clock time alone would put new1
        // before old1.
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
    // A name that was never registered has rank 0, and a score for it is refused instead of
    // creating the player.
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
