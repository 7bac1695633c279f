// Names the ranking refuses at registration: the operator's blocklist file (read again
// on SIGHUP) and the desk's bans, compared after folding look-alike characters; and the
// desk's list of the latest registrations with their addresses.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/admin/NamePatterns.h"
#include "tests/server/RankingServerFixture.h"
#include "tests/server/admin/AdminCommandRun.h"

namespace {

// Checks the pattern matching by itself and then the same rules through a running server, where a
// name check answers fail for a refused name and success for one it registers. Patterns come from
// the blocklist file or from the desk's ban command. After a change to the file, reload sends the
// signal and waits for the server's log line, so the file is changed first and names are asked
// last.
TEST(NamePatterns, LookAlikesAndCaseFoldBeforeTheGlobIsCompared) {
    struct Case {
        std::string name;
        std::string pattern;
        bool matches;
    };
    // Name and pattern are both folded: B4DW0RD becomes badword, while the 8 in 8adword is not
    // read as a b. Without a star the whole name must match, and ? takes exactly one character, so
    // k?ml fits kim1 (1 and l fold together) but not kim12. For *abd against abcabd the star must
    // try again: ab fits, c does not, and the match succeeds only once the star has taken abc. The
    // case with many stars has no c to find and must still end.
    const std::vector<Case> cases = {
        {"badword", "badword", true},     {"B4DW0RD", "badword", true},   {"b@dw0rd", "badword", true},
        {"8adword", "badword", false},    {"badwords", "badword", false}, {"xbadwordx", "*badword*", true},
        {"badword12", "badword*", true},  {"s1ime", "slime", true},       {"$1ime", "slime", true},
        {"|_|", "l_l", true},             {"5n3ak", "sneak", true},       {"sneak", "5n3@k", true},
        {"kim1", "k?ml", true},           {"kim12", "k?ml", false},       {"anyone", "*", true},
        {"abcabd", "*abd", true},         {"abcab", "*abd", false},       {"aaaaaaaaaaab", "*a*a*a*a*c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::matchesPattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
    }
}

class NameRulesTest : public RankingServerTest {
protected:
    CommandRun admin(std::vector<std::string> words) {
        words.insert(words.begin(), {"admin", "--admin-address", "127.0.0.1:" + std::to_string(server_.adminPort())});
        return runServerCommand(words);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // signal can follow. Earlier text is replaced.
    void writeBlocklist(const std::string& text) { std::ofstream(blocklist()) << text; }
    std::string blocklist() const { return (dir() / "blocklist.txt").string(); }
    // Read afresh at each call, as the server may have written more since; a log that is not there
    // gives an empty text.
    std::string log() const {
        std::ifstream in(dir() / "server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // SIGHUP, then a bounded wait for the server's word that it read the file (or not).
    void reload(const std::string& word) {
        ::kill(server_.pid(), SIGHUP);
        // Looks up to 500 times, 10 ms apart. The words waited for must not be in the log already,
        // or the wait would end before the new read.
        for (int wait = 0; wait < 500 && log().find(word) == std::string::npos; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(log().find(word), std::string::npos) << log();
    }
};

TEST_F(NameRulesTest, TheBlocklistRefusesNamesAndIsReadAgainOnHangUp) {
    writeBlocklist("# words nobody may take\nbadword\n*slime*\n\n");
    startServer({"--name-blocklist", blocklist()});
    struct Case {
        std::string name;
        std::string reply;
    };
    const std::vector<Case> first = {
        {"B4DW0RD", "fail"}, {"xxs1imexx", "fail"}, {"goodname", "success"}, {"n3wword", "success"}};
    for (const auto& c : first) EXPECT_EQ(nameCheck(c.name).body, c.reply) << c.name;

    writeBlocklist("n3wword*\n");
    // One pattern in force means that the new file replaced the two old patterns and was not added
    // to them.
    reload("name blocklist " + blocklist() + " read again, patterns in force: 1");
    // The pattern n3wword* folds to newword*, which takes in newwordy. n3wword itself was
    // registered in the first round, so another name is needed here.
    EXPECT_EQ(nameCheck("newwordy").body, "fail") << "the new list is in force";
    EXPECT_EQ(nameCheck("xxslimexx").body, "success") << "the old list is gone";

    // A file that cannot be read at SIGHUP keeps the list in force.
    std::filesystem::remove(blocklist());
    reload("the list read before stays in force");
    // Capitals and the 0 fold to newwords, which still falls under n3wword* although the file is
    // gone.
    EXPECT_EQ(nameCheck("NEWW0RDS").body, "fail");
}

TEST_F(NameRulesTest, AnUnreadableBlocklistStopsTheStartClearly) {
    // One path does not exist and the other is a folder; neither may start a server without its
    // list.
    for (const std::string& path : {(dir() / "missing.txt").string(), dir().string()}) {
        EXPECT_FALSE(server_.start({"--database", databasePath(), "--name-blocklist", path},
                                   (dir() / "server.log").string()))
            << path;
        EXPECT_NE(log().find("cannot read the name blocklist " + path), std::string::npos) << log();
    }
}

TEST_P(NameRulesTest, TheDeskBansPatternsAndListsTheLatestRegistrations) {
    startServer();
    addPlayer("kim1", 300);
    // The ban is folded like a pattern from the file: *sp@m* is compared as *spam*, so it hits
    // 5PAMMY as well as spammer1.
    CommandRun ban = admin({"ban", "*sp@m*"});
    EXPECT_EQ(ban.status, 0) << ban.output;
    EXPECT_NE(ban.output.find("banned *sp@m*"), std::string::npos) << ban.output;
    struct Case {
        std::string name;
        std::string reply;
    };
    const std::vector<Case> cases = {{"spammer1", "fail"}, {"5PAMMY", "fail"}, {"lee2", "success"}};
    for (const auto& c : cases) EXPECT_EQ(nameCheck(c.name).body, c.reply) << c.name;

    // A second server on the same Redis refuses them too.
    if (store() != StoreKind::Sqlite) {
        // This process gets the same store arguments and no ban of its own, so it can know of the
        // ban only through the shared store.
        ServerProcess other(std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server");
        ASSERT_TRUE(other.start(storeArguments(), (dir() / "other.log").string()));
        httplib::Client client = other.client();
        auto reply = client.Post("/Ranking/Quarvo_NameCheck.php", gameBody("myspam", 0),
                                 "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "fail");
    }

    CommandRun latest = admin({"registrations", "5"});
    EXPECT_EQ(latest.status, 0) << latest.output;
    std::vector<std::string> lines;
    std::istringstream in(latest.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Five were asked for, but only kim1 and lee2 were registered; the refused names are not
    // listed. The ASSERT also guards the two index accesses below.
    ASSERT_EQ(lines.size(), 2u) << latest.output;
    EXPECT_NE(lines[0].find(" lee2 127.0.0.1"), std::string::npos) << "the newest first: " << lines[0];
    EXPECT_NE(lines[1].find(" kim1 127.0.0.1"), std::string::npos) << lines[1];
    // The count has to be a number; a word in its place ends the command with status 1.
    EXPECT_EQ(admin({"registrations", "none"}).status, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, NameRulesTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Redis),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

}  // namespace
