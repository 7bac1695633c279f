// Name registration as the game's name entry does it.
#include "tests/server/RankingServerFixture.h"

namespace {

TEST_P(RankingServerTest, FreeNameIsRegisteredAndThenTaken) {
    startServer();
    ServerReply first = nameCheck("kim1");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "success");  // no newline: the game needs it exactly so

    ServerReply second = nameCheck("kim1", 500);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "fail");

    // Names are told apart by case, as the keyboard types both.
    EXPECT_EQ(nameCheck("KIM1").body, "success");
    EXPECT_EQ(standings("kim1").rank, "1");
}

TEST_P(RankingServerTest, EveryKindOfKeyboardNameCanRegister) {
    startServer();
    const std::vector<std::string> names = {
        "abcd",           // shortest
        "abcdefghijkl",   // longest
        "ABCDwxyz0189",   // letters of both cases and digits
        "!@#$^*~-[]",     // every symbol key
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(nameCheck(names[i]).body, "success") << names[i];
        // All at 0: each newcomer ranks after those who got there first.
        EXPECT_EQ(standings(names[i]).rank, std::to_string(i + 1)) << names[i];
    }
}

struct BadName {
    const char* why;
    std::string sent;  // as it travels in the body (percent-encoded where it must be)
};

TEST_P(RankingServerTest, InvalidNamesFailAndRegisterNothing) {
    startServer();
    const std::vector<BadName> names = {
        {"empty", ""},
        {"too short", "abc"},
        {"too long", "abcdefghijklm"},
        {"blank as plus", "ab+cd"},
        {"blank encoded", "ab%20cd"},
        {"ampersand", "ab%26cd"},
        {"equals sign", "ab%3Dcd"},
        {"plus sign", "ab%2Bcd"},
        {"percent sign", "ab%25cd"},
        {"non-ASCII", "%EA%B9%80%EC%B2%A0%EC%88%98"},
        {"a symbol the keyboard lacks", "abc%2Fd"},
        {"control byte", "abc%00d"},
        {"four blanks", "++++"},
    };
    for (const auto& name : names) {
        ServerReply reply = post("/Ranking/Quarvo_NameCheck.php", "UserName=" + name.sent + "&UserScore=0");
        EXPECT_EQ(reply.status, 200) << name.why;  // the game reads the "fail"
        EXPECT_EQ(reply.body, "fail") << name.why;
    }
    EXPECT_TRUE(standings("abcd").rows.empty()) << "nothing may have been registered";
}

// A game whose saved best score was edited or damaged still sends it with the name
// check: the free name is registered all the same, at 0.
TEST_P(RankingServerTest, AFreeNameRegistersWhateverItsScoreFieldHolds) {
    startServer();
    const std::vector<std::pair<std::string, std::string>> scores = {
        {"above the limit", "1000000001"},
        {"beyond 32 bits", "99999999999999999999"},
        {"negative", "-2048"},
        {"not a number", "lots"},
        {"empty", ""},
    };
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const std::string name = "save" + std::to_string(i);
        ServerReply reply = post("/Ranking/Quarvo_NameCheck.php", "UserName=" + name + "&UserScore=" + scores[i].second);
        EXPECT_EQ(reply.status, 200) << scores[i].first;
        EXPECT_EQ(reply.body, "success") << scores[i].first;
        EXPECT_EQ(nameCheck(name).body, "fail") << scores[i].first << ": the name is taken now";
    }
    Standings seen = standings("save0");
    EXPECT_EQ(seen.rows, (std::vector<std::string>{"save0 0", "save1 0", "save2 0", "save3 0", "save4 0"}));
    EXPECT_EQ(seen.rank, "1");
    // The same damaged score on the list still shows it; only the upload refuses it.
    EXPECT_EQ(post("/Ranking/Quarvo_loadRanking.php", "UserName=save1&UserScore=1000000001").body,
              "save0 0\nsave1 0\nsave2 0\nsave3 0\nsave4 0\n2");
    EXPECT_EQ(post("/Ranking/Quarvo_insertRanking.php", "UserName=save1&UserScore=1000000001").body, "refused");
}

TEST_P(RankingServerTest, PercentEncodedKeyboardNameIsTheSameName) {
    startServer();
    // The game sends keyboard names unencoded, but an encoded one means the same.
    EXPECT_EQ(post("/Ranking/Quarvo_NameCheck.php", "UserName=kim%31&UserScore=0").body, "success");
    EXPECT_EQ(nameCheck("kim1").body, "fail");
    EXPECT_EQ(post("/Ranking/Quarvo_NameCheck.php", "UserName=%21%40ab&UserScore=0").body, "success");
    EXPECT_EQ(nameCheck("!@ab").body, "fail");
}

}  // namespace
