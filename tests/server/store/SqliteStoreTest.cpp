// The SQLite store on its own: ranking order under an unhelpful clock, reopening, writes
// started without waiting, a commit that fails, and files of earlier servers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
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

// Raises go on while names are taken off and renamed: the board in memory ends as the
// file does, and no removed or renamed name comes back through a raise committed just
// before its removal.
TEST_F(SqliteStoreTest, TheBoardEndsAsTheFileWhenNamesAreTakenOffAmidRaises) {
    constexpr int kPlayers = 24;
    auto store = open();
    ASSERT_TRUE(store);
    for (int i = 0; i < kPlayers; ++i) {
        ASSERT_EQ(store->registerName("p" + std::to_string(i)), RegisterResult::Registered);
    }
    std::vector<std::thread> raisers;
    for (int r = 0; r < 4; ++r) {
        raisers.emplace_back([&store, r] {
            for (int n = 1; n <= 150; ++n) store->submitScore("p" + std::to_string((n + r) % kPlayers), n * 4 + r);
        });
    }
    for (int i = 0; i < kPlayers; i += 3) {
        EXPECT_EQ(store->removeName("p" + std::to_string(i)), ranking::ModerationResult::Done);
        EXPECT_EQ(store->renameName("p" + std::to_string(i + 1), "q" + std::to_string(i + 1)),
                  ranking::ModerationResult::Done);
    }
    for (auto& raiser : raisers) raiser.join();
    std::vector<std::string> shown = names(*store);
    for (int i = 0; i < kPlayers; i += 3) {
        for (const std::string& gone : {"p" + std::to_string(i), "p" + std::to_string(i + 1)}) {
            EXPECT_EQ(std::count(shown.begin(), shown.end(), gone), 0) << gone << " came back on the board";
            EXPECT_EQ(store->rankOf(gone), 0) << gone;
        }
    }
    EXPECT_EQ(store->playerCount(), kPlayers - kPlayers / 3);
    store.reset();
    auto reopened = open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(names(*reopened), shown);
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

// Writes started without waiting (as the HTTP front's socket threads start them) are
// answered once each, with what the blocking call would have said, only when the write
// is on disk and on the board: a store opened again holds every answered write.
namespace {

struct StartedWrite {
    const char* why;
    bool registration;  // else a score upload
    const char* name;
    std::int64_t score;
    int expected;  // a RegisterResult or a SubmitResult
};

}  // namespace

TEST_F(SqliteStoreTest, WritesStartedWithoutWaitingAreAnsweredOnceDurable) {
    const std::vector<StartedWrite> writes = {
        {"AFreeName", true, "lee1", 0, static_cast<int>(RegisterResult::Registered)},
        {"ATakenName", true, "kim1", 0, static_cast<int>(RegisterResult::NameTaken)},
        {"ARaise", false, "kim1", 80, static_cast<int>(SubmitResult::Raised)},
        {"NoRaise", false, "park1", 10, static_cast<int>(SubmitResult::Kept)},
        {"AnUnknownName", false, "nobody1", 5, static_cast<int>(SubmitResult::UnknownName)},
        {"AnotherFreeName", true, "choi1", 0, static_cast<int>(RegisterResult::Registered)},
    };
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(store->registerName("kim1"), RegisterResult::Registered);
        ASSERT_EQ(store->registerName("park1"), RegisterResult::Registered);
        ASSERT_EQ(store->submitScore("park1", 50), SubmitResult::Raised);
        ASSERT_EQ(store->startCallsHere(), ranking::RankingStore::StartCalls::AnyThread);
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<int> answers(writes.size(), 0);
        std::vector<int> results(writes.size(), -1);
        std::vector<int> ranks(writes.size(), 0);
        for (std::size_t i = 0; i < writes.size(); ++i) {
            auto answer = [&, i](int result) {
                // Asked inside the answer: the board already holds the write.
                int rank = store->rankOf(writes[i].name).value_or(0);
                std::lock_guard<std::mutex> lock(mutex);
                ++answers[i];
                results[i] = result;
                ranks[i] = rank;
                answered.notify_all();
            };
            if (writes[i].registration) {
                store->startRegistration(writes[i].name, "", [answer](RegisterResult r) { answer(static_cast<int>(r)); });
            } else {
                store->startSubmission(writes[i].name, writes[i].score,
                                       [answer](SubmitResult r) { answer(static_cast<int>(r)); });
            }
        }
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::all_of(answers.begin(), answers.end(), [](int n) { return n > 0; });
        });
        for (std::size_t i = 0; i < writes.size(); ++i) {
            SCOPED_TRACE(writes[i].why);
            EXPECT_EQ(answers[i], 1);
            EXPECT_EQ(results[i], writes[i].expected);
            EXPECT_EQ(ranks[i] > 0, std::string(writes[i].name) != "nobody1");
        }
        EXPECT_EQ(store->rankOf("kim1"), 1);  // raised to 80, above park1's 50
    }
    auto reopened = open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(names(*reopened), (std::vector<std::string>{"kim1", "park1", "lee1", "choi1"}));
}

// A commit that fails (here: another program holds the file's write lock past the busy
// time-out) answers its writes as the store error it is, keeps nothing of them on the
// board, and the store goes on once the file is free again.
TEST_F(SqliteStoreTest, AFailedCommitIsAnsweredAsAStoreErrorAndKeepsNothing) {
    auto store = open();
    ASSERT_TRUE(store);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::promise<RegisterResult> failed;
    store->startRegistration("lee1", "", [&failed](RegisterResult result) { failed.set_value(result); });
    std::future<RegisterResult> answer = failed.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(answer.get(), RegisterResult::StoreError);
    EXPECT_EQ(store->rankOf("lee1"), 0);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(store->registerName("lee1"), RegisterResult::Registered);
    EXPECT_EQ(store->rankOf("lee1"), 1);
}

namespace {

// A file that earlier servers wrote (tables with a row id beside the name, an index on
// the rank, SQLite's pages of 4 KiB) opens with every player, score and key it held, in
// the store's own layout from then on, and keeps its pages; a file of today's layout
// (pages of 1 KiB) opens as it is.
struct FileLayout {
    const char* why;
    bool earlierServers;
    long long pageSize;
};

class SqliteStoreLayouts : public SqliteStoreTest, public ::testing::WithParamInterface<FileLayout> {
protected:
    // The first column of `query`'s first row in the file, as text; empty when none.
    std::string firstValue(const std::string& query) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }
    std::string tableSql(const char* table) {
        return firstValue(std::string("SELECT sql FROM sqlite_schema WHERE name = '") + table + "'");
    }
    long long pageSize() { return std::stoll("0" + firstValue("PRAGMA page_size")); }
};

TEST_P(SqliteStoreLayouts, EveryPlayerAndKeyIsKeptInTheStoresLayout) {
    if (GetParam().earlierServers) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE players (name TEXT PRIMARY KEY NOT NULL, score INTEGER NOT NULL DEFAULT 0,"
                               " reached_at INTEGER NOT NULL);"
                               "CREATE INDEX players_by_rank ON players (score DESC, reached_at ASC);"
                               "CREATE TABLE name_keys (name TEXT PRIMARY KEY NOT NULL, key_hash TEXT NOT NULL);"
                               "INSERT INTO players VALUES ('kim1', 100, 10), ('park1', 50, 20), ('lee1', 50, 30);"
                               "INSERT INTO name_keys VALUES ('kim1', 'key-of-kim');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    } else {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(store->registerName("kim1", "key-of-kim"), RegisterResult::Registered);
        ASSERT_EQ(store->registerName("park1"), RegisterResult::Registered);
        ASSERT_EQ(store->registerName("lee1"), RegisterResult::Registered);
        ASSERT_EQ(store->submitScore("kim1", 100), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("park1", 50), SubmitResult::Raised);
        ASSERT_EQ(store->submitScore("lee1", 50), SubmitResult::Raised);
    }
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(names(*store), (std::vector<std::string>{"kim1", "park1", "lee1"}));
        EXPECT_EQ(store->registerName("kim1", "key-of-kim"), RegisterResult::Registered) << "the key was lost";
        EXPECT_EQ(store->registerName("kim1", "another-key"), RegisterResult::NameTaken);
        EXPECT_EQ(store->submitScore("lee1", 200), SubmitResult::Raised);
        EXPECT_EQ(store->registerName("choi1"), RegisterResult::Registered);
    }
    for (const char* table : {"players", "name_keys"}) {
        EXPECT_NE(tableSql(table).find("WITHOUT ROWID"), std::string::npos) << table << ": " << tableSql(table);
    }
    EXPECT_EQ(tableSql("players_by_rank"), "");
    EXPECT_EQ(pageSize(), GetParam().pageSize);
    auto reopened = open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(names(*reopened), (std::vector<std::string>{"lee1", "kim1", "park1", "choi1"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SqliteStoreLayouts,
                         ::testing::Values(FileLayout{"TodaysFile", false, 1024}, FileLayout{"AFileOfEarlierServers", true, 4096}),
                         [](const ::testing::TestParamInfo<FileLayout>& info) { return std::string(info.param.why); });

}  // namespace
