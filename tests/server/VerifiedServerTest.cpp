// The real server with verified scores, on every store: deals with signed tickets, a
// name check that knows its key, uploads that bring no good proof change nothing, and
// a client beyond its flood limit is told to wait while another client is not.
#include "RankingServerFixture.h"

#include <sys/stat.h>

#include "proof/ProofCodec.h"

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";

// Runs each test once per kind of store, with requests a plain game would not send: a player key,
// a proof, or a forwarded client address.
class VerifiedServerTest : public RankingServerTest {
protected:
    // With verified scores and the ticket secret in the test's folder (on Redis it would
    // otherwise go beside the default database file, wherever the test runs).
    void startVerified(std::vector<std::string> extra = {}) {
        // Put in front, so that a test's own arguments come after these.
        extra.insert(extra.begin(), {"--verified-scores", "--secret-file", (dir() / "ticket.secret").string()});
        startServer(std::move(extra));
    }
    ServerReply postFrom(const std::string& client, const std::string& path, const std::string& body) {
        httplib::Client http = server_.client();
        auto result = http.Post(path, {{"X-Forwarded-For", client}}, body, "application/x-www-form-urlencoded");
        return result ? ServerReply{result->status, result->body} : ServerReply{};
    }
    ServerReply nameCheckWithKey(const std::string& name, const std::string& key) {
        return post("/Ranking/Quarvo_NameCheck.php", gameBody(name, 0) + "&UserKey=" + key);
    }
};

TEST_P(VerifiedServerTest, NewGameDealsASignedTicketOnlyWithVerifiedScores) {
    startServer();
    EXPECT_EQ(post("/Ranking/Quarvo_newGame.php", "").status, 404);

    // The secret beside the database file (on Redis the file itself is never made).
    startServer({"--verified-scores", "--database", databasePath()});
    std::set<std::string> seen;
    // The deal must come with no name, with a name and with an empty one, none of them registered.
    for (const std::string body : {"", "UserName=kim1", "UserName="}) {
        ServerReply reply = post("/Ranking/Quarvo_newGame.php", body);
        EXPECT_EQ(reply.status, 200) << body;
        // The reply is the seed, one blank and the ticket: "17 abc" would give seed 17 and ticket
        // abc.
        auto blank = reply.body.find(' ');
        ASSERT_NE(blank, std::string::npos) << reply.body;
        std::string seed = reply.body.substr(0, blank);
        std::string ticket = reply.body.substr(blank + 1);
        EXPECT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << seed;
        // The largest 32-bit unsigned number. The comparison is made in 64 bits, so a larger seed
        // is seen as such and not cut down to fit.
        EXPECT_LE(std::stoull(seed), 4294967295ULL);
        EXPECT_LE(ticket.size(), 256u);
        // These characters need no escaping in a form body, so a ticket can be sent back as it is.
        EXPECT_EQ(ticket.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
                  std::string::npos)
            << ticket;
        EXPECT_TRUE(seen.insert(ticket).second) << "two deals with one ticket";
    }
    // The secret beside the database is the server's alone.
    struct stat status {};
    ASSERT_EQ(::stat((databasePath() + ".secret").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_P(VerifiedServerTest, AnUploadWithoutAGoodProofChangesNothing) {
    startVerified();
    ASSERT_EQ(nameCheckWithKey("kim1", kKey).body, "success");
    ServerReply deal = post("/Ranking/Quarvo_newGame.php", "");
    const std::string ticket = deal.body.substr(deal.body.find(' ') + 1);
    const std::string proof = encodeProof(ticket, std::string("\x01\x33\x33", 3));
    // Keeps the dealt ticket up to its first dot and replaces the rest, so it looks right at the
    // start but does not carry what the server signed.
    const std::string forgedTicket = ticket.substr(0, ticket.find('.') + 1) + std::string(43, 'A');
    struct Case {
        const char* why;
        std::string extra;  // after the game's two fields
        int status;
    };
    // All cases claim 2048 points for kim1. The proof made from the dealt ticket is the base, and
    // the others leave it out, damage it or add to it. "%21" is an escaped "!", which base64url
    // does not have. The last is 92,160 characters, which would decode to 69,120 bytes, so it is
    // above 65,536 either way.
    const std::vector<Case> cases = {
        {"no proof", "&UserKey=" + kKey, 200},
        {"a proof cut short", "&UserKey=" + kKey + "&Proof=" + proof.substr(0, proof.size() - 5), 200},
        {"a proof that is not base64url", "&UserKey=" + kKey + "&Proof=%21%21%21%21", 200},
        {"a forged ticket", "&UserKey=" + kKey + "&Proof=" + encodeProof(forgedTicket, "\x01\x33"), 200},
        {"a log the board refuses", "&UserKey=" + kKey + "&Proof=" + proof, 200},
        {"a malformed key", "&UserKey=XYZ&Proof=" + proof, 200},
        {"an unknown field", "&UserKey=" + kKey + "&Proof=" + proof + "&Extra=1", 200},
        {"a proof above 64 KiB", "&UserKey=" + kKey + "&Proof=" + std::string(90 * 1024, 'A'), 413},
    };
    for (const auto& c : cases) {
        ServerReply reply = post("/Ranking/Quarvo_insertRanking.php", gameBody("kim1", 2048) + c.extra);
        EXPECT_EQ(reply.status, c.status) << c.why;
        EXPECT_EQ(reply.body, "refused") << c.why;
    }
    // One look at the end is enough: had any of the uploads been accepted, kim1 would stand at
    // 2048 and not at the 0 of its registration.
    EXPECT_EQ(standings("kim1").rows, std::vector<std::string>{"kim1 0"});
}

TEST_P(VerifiedServerTest, ANameIsKeptForItsKey) {
    startVerified();
    struct Step {
        const char* why;
        std::string name;
        std::string key;  // empty: the game sent none
        const char* reply;
    };
    // The order matters, as all steps run on one board: the first ties kim1 to kKey, and the next
    // three are judged against that.
    const std::vector<Step> steps = {
        {"a free name with a key", "kim1", kKey, "success"},
        {"the same name and key again", "kim1", kKey, "success"},
        {"another key", "kim1", kOtherKey, "fail"},
        {"no key", "kim1", "", "fail"},
        {"a free name without a key", "lee1", "", "success"},
        {"a key that is not one", "park", "0123", "fail"},
    };
    for (const auto& step : steps) {
        // An empty key leaves the UserKey field out altogether, as a game without keys would, and
        // does not send an empty one.
        ServerReply reply = step.key.empty() ? nameCheck(step.name) : nameCheckWithKey(step.name, step.key);
        EXPECT_EQ(reply.status, 200) << step.why;
        EXPECT_EQ(reply.body, step.reply) << step.why;
    }
    // kim1 appears once although it was accepted twice, and park is missing: a malformed key
    // registers nothing, even for a free name.
    EXPECT_EQ(standings("kim1").rows, (std::vector<std::string>{"kim1 0", "lee1 0"}));
}

TEST_P(VerifiedServerTest, OneAddressBeyondItsRegistrationLimitWaitsWhileAnotherDoesNot) {
    startVerified({"--registration-limit", "3", "--trusted-proxy", "127.0.0.1"});
    const std::string flooder = "198.51.100.1";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(postFrom(flooder, "/Ranking/Quarvo_NameCheck.php", gameBody("bot" + std::to_string(100 + i), 0)).body,
                  "success");
    }
    // Posted directly because postFrom() returns only status and body, and the Retry-After header
    // is needed here. If it were missing, atoi would give 0 and the check for at least 1 would
    // fail.
    httplib::Client http = server_.client();
    auto refused = http.Post("/Ranking/Quarvo_NameCheck.php", {{"X-Forwarded-For", flooder}}, gameBody("bot999", 0),
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    int retryAfter = std::atoi(refused->get_header_value("Retry-After").c_str());
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 20);  // one of three registrations a minute grows back in 20 s
    // The same /64 is the same client; another address is not.
    EXPECT_EQ(postFrom("2001:db8:0:1::1", "/Ranking/Quarvo_NameCheck.php", gameBody("six1", 0)).body, "success");
    EXPECT_EQ(postFrom("2001:db8:0:1::1", "/Ranking/Quarvo_NameCheck.php", gameBody("six2", 0)).body, "success");
    EXPECT_EQ(postFrom("2001:db8:0:1:ffff::2", "/Ranking/Quarvo_NameCheck.php", gameBody("six3", 0)).body, "success");
    // The four addresses share their first 64 bits, 2001:db8:0:1, so two registrations from one
    // and one from the other use up the three. Counted apart, this would be only the second for
    // its address.
    EXPECT_EQ(postFrom("2001:db8:0:1:ffff::2", "/Ranking/Quarvo_NameCheck.php", gameBody("six4", 0)).status, 429);
    EXPECT_EQ(postFrom("198.51.100.2", "/Ranking/Quarvo_NameCheck.php", gameBody("kim1", 0)).body, "success");
    // Rank 0 shows that the refused request did not register the name.
    EXPECT_EQ(standings("bot999").rank, "0");
    // The list is counted apart, and not limited here.
    EXPECT_EQ(postFrom(flooder, "/Ranking/Quarvo_loadRanking.php", gameBody("bot100", 0)).status, 200);

    // A connection that is not from the proxy is counted by its own address, whatever
    // it claims.
    startServer({"--registration-limit", "1"});
    EXPECT_EQ(postFrom("198.51.100.3", "/Ranking/Quarvo_NameCheck.php", gameBody("lee1", 0)).body, "success");
    EXPECT_EQ(postFrom("198.51.100.4", "/Ranking/Quarvo_NameCheck.php", gameBody("lee2", 0)).status, 429);
}

TEST_P(VerifiedServerTest, ServersOnOneRedisCountAClientTogether) {
    if (store() == StoreKind::Sqlite) GTEST_SKIP() << "one server owns a SQLite file";
    startServer({"--registration-limit", "2"});
    ServerProcess second;
    auto arguments = storeArguments();
    // Comes after the "--registration-limit 0" that ServerProcess::start puts in front, and so
    // replaces it.
    arguments.insert(arguments.end(), {"--registration-limit", "2"});
    ASSERT_TRUE(second.start(arguments, (dir() / "second.log").string()));
    EXPECT_EQ(nameCheck("kim1").body, "success");
    httplib::Client other = second.client();
    auto reply = [&other](const std::string& name) {
        auto result = other.Post("/Ranking/Quarvo_NameCheck.php", "UserName=" + name + "&UserScore=0",
                                 "application/x-www-form-urlencoded");
        // 0 stands for no reply and matches neither status expected below.
        return result ? result->status : 0;
    };
    EXPECT_EQ(reply("lee1"), 200);
    // kim1 went through the first server and lee1 through the second, which makes two. If each
    // server counted for itself, park would be only the second here and would pass; choi then
    // shows that the first server refuses as well.
    EXPECT_EQ(reply("park"), 429);
    EXPECT_EQ(nameCheck("choi").status, 429);
    second.stop(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedServerTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

}  // namespace
