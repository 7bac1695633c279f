// A server killed at any moment comes back with every write it had answered.
#include "tests/server/RankingServerFixture.h"

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "server/store/SqliteConnection.h"

namespace {

TEST_P(RankingServerTest, AnsweredWritesSurviveAKill) {
    startServer();
    for (int i = 1; i <= 12; ++i) addPlayer("kill" + std::to_string(10 + i), i * 100);
    ASSERT_EQ(upload("kill11", 5000).body, "ok");  // answered just before the kill
    server_.stop(SIGKILL);

    startServer();
    Standings seen = standings("kill12");
    ASSERT_EQ(seen.rows.size(), 12u);
    EXPECT_EQ(seen.rows.front(), "kill11 5000");
    EXPECT_EQ(seen.rows.back(), "kill12 200");
    EXPECT_EQ(seen.rank, "12");
    EXPECT_EQ(nameCheck("kill15").body, "fail") << "registrations survive too";

    // Reaching an equal score after the restart still ranks after the earlier holder.
    addPlayer("late1", 5000);
    EXPECT_EQ(standings("late1").rank, "2");
}

TEST_P(RankingServerTest, DatabaseIsKeptAcrossCleanRestarts) {
    startServer();
    addPlayer("kim1", 64);
    server_.stop(SIGTERM);
    startServer();
    EXPECT_EQ(list("kim1").body, "kim1 64\n1");
}

// What one writer was told: registered or not, and the last score answered "ok".
struct Acknowledged {
    bool registered = false;
    long long score = -1;
};

// 64 players register and raise their scores at once while the server is killed at a
// random moment: every answered registration and score is in the file afterwards, and
// the file is sound.
TEST_F(RankingServerTest, AnsweredWritesFromManyPlayersSurviveKillsAtAnyMoment) {
    constexpr int kWriters = 64;
    std::mt19937 random(2024);
    std::string someRegistered;  // a registration answered in some run
    for (int run = 0; run < 4; ++run) {
        startServer();
        std::vector<Acknowledged> acknowledged(kWriters);
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([this, w, run, &acknowledged, &stop, &answered] {
                std::string name = "r" + std::to_string(run) + "w" + std::to_string(100 + w);
                if (nameCheck(name).body != "success") return;
                acknowledged[w].registered = true;
                ++answered;
                for (long long score = 1; !stop; ++score) {
                    if (upload(name, score).body != "ok") return;
                    acknowledged[w].score = score;
                    ++answered;
                }
            });
        }
        // The kill comes at a random moment once writes are being answered.
        for (int wait = 0; wait < 1000 && answered == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        server_.stop(SIGKILL);
        stop = true;
        for (auto& writer : writers) writer.join();

        std::string error;
        auto file = ranking::SqliteConnection::open(databasePath(), error);
        ASSERT_TRUE(file) << error;
        ranking::Query check(file->statement("PRAGMA integrity_check"));
        ASSERT_TRUE(check.nextRow());
        EXPECT_EQ(check.textColumn(0), "ok") << "run " << run;
        int lost = 0;
        for (int w = 0; w < kWriters; ++w) {
            if (!acknowledged[w].registered) continue;
            std::string name = "r" + std::to_string(run) + "w" + std::to_string(100 + w);
            someRegistered = name;
            ranking::Query score(file->statement("SELECT score FROM players WHERE name = ?1"));
            score.bind(1, name);
            long long stored = score.nextRow() ? score.integerColumn(0) : -1;
            if (stored < std::max(0LL, acknowledged[w].score)) ++lost;
            EXPECT_GE(stored, std::max(0LL, acknowledged[w].score)) << name << " in run " << run;
        }
        EXPECT_EQ(lost, 0) << "run " << run;
    }
    ASSERT_FALSE(someRegistered.empty()) << "no write was answered before any kill";
    startServer();  // the board is rebuilt from the file the kills left
    EXPECT_EQ(nameCheck(someRegistered).body, "fail") << someRegistered;
}

TEST_F(RankingServerTest, ASecondServerOnTheSameDatabaseRefusesToStart) {
    startServer();
    addPlayer("kim1", 64);
    ServerProcess second;
    std::string log = (dir() / "second.log").string();
    EXPECT_FALSE(second.start({"--database", databasePath()}, log));
    std::ifstream written(log);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("another ranking server already uses this database"), std::string::npos) << text.str();
    EXPECT_EQ(list("kim1").body, "kim1 64\n1") << "the first server goes on";
}

}  // namespace
