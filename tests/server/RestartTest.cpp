// A server killed at any moment comes back with every write it had answered.
#include "RankingServerFixture.h"

namespace {

TEST_F(RankingServerTest, AnsweredWritesSurviveAKill) {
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

TEST_F(RankingServerTest, DatabaseIsKeptAcrossCleanRestarts) {
    startServer();
    addPlayer("kim1", 64);
    server_.stop(SIGTERM);
    startServer();
    EXPECT_EQ(list("kim1").body, "kim1 64\n1");
}

}  // namespace
