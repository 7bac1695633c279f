// Score uploads and the list, as the ranking scene sends and reads them.
#include "tests/server/RankingServerFixture.h"

namespace {

// Plays score uploads against a started server and judges them by the list it sends back. Each
// test starts the server, registers its names through the name check or addPlayer, uploads, and
// then reads rows and rank. The reply to an upload alone proves little, since a score that changes
// nothing is answered "ok" as well.
TEST_P(RankingServerTest, UploadKeepsTheBestScore) {
    startServer();
    addPlayer("kim1", 500);
    struct Step {
        long long sent;
        const char* kept;
    };
    // The steps build on each other: the last one sends 0 against the 2048 left by the step
    // before.
    const std::vector<Step> steps = {
        {300, "kim1 500"},   // lower: the best stays
        {500, "kim1 500"},   // equal: unchanged
        {2048, "kim1 2048"}, // higher: raised
        {0, "kim1 2048"},
    };
    for (const auto& step : steps) {
        ServerReply reply = upload("kim1", step.sent);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "ok");
        EXPECT_EQ(reply.body.find("SeverChecking"), std::string::npos);
        EXPECT_EQ(standings("kim1").rows, std::vector<std::string>{step.kept}) << step.sent;
    }
}

TEST_P(RankingServerTest, EqualScoresRankByWhoReachedThemFirst) {
    startServer();
    // All names are registered before any score, in another order than the scores arrive. So bbbb
    // ahead of aaaa can only come from the uploads, not from registration or the alphabet.
    for (const char* name : {"aaaa", "bbbb", "cccc", "dddd"}) ASSERT_EQ(nameCheck(name).body, "success");
    ASSERT_EQ(upload("bbbb", 100).body, "ok");
    ASSERT_EQ(upload("aaaa", 100).body, "ok");
    ASSERT_EQ(upload("cccc", 200).body, "ok");
    ASSERT_EQ(upload("dddd", 50).body, "ok");
    // Sending the same score again must not renew the time it was reached.
    ASSERT_EQ(upload("bbbb", 100).body, "ok");
    // dddd reaches 100 last, by a raise.
    ASSERT_EQ(upload("dddd", 100).body, "ok");

    Standings seen = standings("aaaa");
    EXPECT_EQ(seen.rows, (std::vector<std::string>{"cccc 200", "bbbb 100", "aaaa 100", "dddd 100"}));
    EXPECT_EQ(seen.rank, "3");
    EXPECT_EQ(standings("bbbb").rank, "2");
    EXPECT_EQ(standings("dddd").rank, "4");
}

TEST_P(RankingServerTest, ListShowsTheTopTwentyAndTheOwnRank) {
    startServer();
    for (int i = 1; i <= 25; ++i) addPlayer("play" + std::to_string(100 + i), i * 10);

    Standings seen = standings("play103");
    ASSERT_EQ(seen.rows.size(), 20u);
    for (std::size_t row = 0; row < seen.rows.size(); ++row) {
        // The best player comes first: row 0 is play125 with 250, and row 19 is play106 with 60.
        int i = 25 - static_cast<int>(row);
        EXPECT_EQ(seen.rows[row], "play" + std::to_string(100 + i) + " " + std::to_string(i * 10));
    }
    // Players 104 to 125 are ahead, 22 of them.
    EXPECT_EQ(seen.rank, "23");  // outside the list, still counted
    EXPECT_EQ(standings("play125").rank, "1");
    EXPECT_EQ(standings("play106").rank, "20");
}

TEST_P(RankingServerTest, UnknownAndInvalidNamesGetTheListWithRankZero) {
    startServer();
    addPlayer("kim1", 64);
    // A name nobody registered, one of two letters, one of sixteen, and one outside ASCII.
    const std::vector<std::string> names = {"nobody", "ab", "abcdefghijklmnop", "%EA%B9%80%EC%B2%A0"};
    for (const auto& name : names) {
        ServerReply reply = list(name, 64);
        EXPECT_EQ(reply.status, 200) << name;
        EXPECT_EQ(reply.body, "kim1 64\n0") << name;
    }
}

TEST_P(RankingServerTest, EmptyRankingListsNothingButTheRank) {
    startServer();
    ServerReply reply = list("kim1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "0");
}

TEST_P(RankingServerTest, UploadForAnUnknownNameChangesNothing) {
    startServer();
    ServerReply reply = upload("ghost1", 900);
    EXPECT_EQ(reply.status, 200);  // the game goes on to the list
    EXPECT_EQ(reply.body, "unknown name");
    EXPECT_EQ(reply.body.find("SeverChecking"), std::string::npos);
    EXPECT_EQ(list("ghost1").body, "0");
    // The name is still free.
    EXPECT_EQ(nameCheck("ghost1").body, "success");
    // Registered with 0: the 900 sent earlier was not kept for the name.
    EXPECT_EQ(standings("ghost1").rows, std::vector<std::string>{"ghost1 0"});
}

}  // namespace
