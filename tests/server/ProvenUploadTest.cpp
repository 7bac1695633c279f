// Whole games proven to the real server on every store: a game the game's own rules
// replay to its score is on the board under its name; the same proof by hand with a
// higher score, for another name, without the name's key, a second time, too early or
// too late is not; two uploads of one proof at once: one wins; a kill loses nothing
// answered and accepts no ticket twice after the restart.
#include "RankingServerFixture.h"

#include <atomic>
#include <map>
#include <thread>

#include "RealProofs.h"

namespace {

// Plays a game once, wraps its log in signed tickets and posts the result to a running server as
// form fields, then reads the replies, the standings and the metrics. Each test starts the server
// with score checking on and registers its names with keys before it uploads. A ticket with a
// fresh id stands for a new deal of the same game, so one replayed log can serve many uploads. The
// tests cover single uploads in order, two at once, and many across a kill and restart.
const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";

// Adds the verified start and the keyed requests to the server fixture, and shares one played game
// among the tests.
class ProvenUploadTest : public RankingServerTest {
protected:
    // Can be called again in the same test to restart the server.
    void startVerified(std::vector<std::string> extra = {}) {
        const auto secret = dir() / "ticket.secret";
        // The secret is written on the first start and kept on later ones, so tickets signed
        // before a restart still carry a valid signature after it.
        if (!std::filesystem::exists(secret)) real_proofs::writeSecret(secret);
        extra.insert(extra.begin(), {"--verified-scores", "--secret-file", secret.string()});
        startServer(std::move(extra));
    }
    // The game's upload with a proof and, when given, the name's key.
    ServerReply provenUpload(const std::string& name, long long score, const std::string& proof,
                             const std::string& key) {
        std::string body = gameBody(name, score) + "&Proof=" + proof;
        // An empty key leaves the field out of the body altogether, as in an upload from a game
        // that has no key.
        if (!key.empty()) body += "&UserKey=" + key;
        return post("/Ranking/Quarvo_insertRanking.php", body);
    }
    ServerReply nameCheckWithKey(const std::string& name, const std::string& key) {
        return post("/Ranking/Quarvo_NameCheck.php", gameBody(name, 0) + "&UserKey=" + key);
    }
    // The game is worked out on the first call and kept for the whole process, so tests and stores
    // share one result and the reference stays valid.
    static const real_proofs::Game& game() {
        static const real_proofs::Game played = real_proofs::droppedGame(11);
        return played;
    }
};

TEST_P(ProvenUploadTest, OnlyTheProvenGameItselfReachesTheBoard) {
    const real_proofs::Game& played = game();
    // Later checks need a score above 0: one case claims a point less, and a board row of 0 must
    // mean that nothing was accepted.
    ASSERT_GT(played.score, 0) << "the game's own rules did not replay a game of drops";
    startVerified();
    ASSERT_EQ(nameCheckWithKey("kim1", kKey).body, "success");
    ASSERT_EQ(nameCheckWithKey("lee1", kOtherKey).body, "success");
    ASSERT_EQ(nameCheck("old1").body, "success");  // registered before keys

    // Ticket ages are in milliseconds; an hour lies between the two refused ages in the table, 0
    // and 31 days.
    const std::int64_t hour = 3'600'000;
    // This one proof is used by seven cases. The four before the accepted one must not use up its
    // ticket, and the two after it must find it used.
    const std::string good = real_proofs::proofField(real_proofs::ticket(played.seed, hour, real_proofs::freshId()), played.log);
    std::string cut = played.log;
    // Drops the last character of the log while the claimed score stays the same, so the log no
    // longer backs the claim.
    cut.pop_back();
    struct Case {
        const char* why;
        std::string name;
        long long score;
        std::string proof;
        std::string key;
        const char* reply;
    };
    // Each refused case departs from an acceptable upload in one respect, and those that change
    // the ticket or the log get a fresh id, so a used ticket cannot be the reason. The order
    // matters: the proven game comes after the refusals that share its proof, and old1 has no key
    // until its first proven game binds kOtherKey.
    const std::vector<Case> cases = {
        {"one point above the replay", "kim1", played.score + 1, good, kKey, "refused"},
        {"one point below the replay", "kim1", played.score - 1, good, kKey, "refused"},
        {"without the name's key", "kim1", played.score, good, "", "refused"},
        {"with another name's key", "kim1", played.score, good, kOtherKey, "refused"},
        {"dealt a moment ago: not yet playable", "kim1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed, 0, real_proofs::freshId()), played.log), kKey,
         "refused"},
        {"dealt 31 days ago: expired", "kim1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed, 31 * real_proofs::kDayMs, real_proofs::freshId()),
                                 played.log),
         kKey, "refused"},
        {"the log cut short", "kim1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed, hour, real_proofs::freshId()), cut), kKey, "refused"},
        {"another deal's ticket", "kim1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed + 1, hour, real_proofs::freshId()), played.log), kKey,
         "refused"},
        {"signed with another secret", "kim1", played.score,
         real_proofs::proofField(
             ranking::TicketSigner(std::string(40, 'z'), 30 * real_proofs::kDayMs)
                 .sign({played.seed, real_proofs::nowMs() - hour, real_proofs::freshId()}),
             played.log),
         kKey, "refused"},
        {"the proven game", "kim1", played.score, good, kKey, "ok"},
        {"the same proof a second time", "kim1", played.score, good, kKey, "refused"},
        {"the same proof for another name", "lee1", played.score, good, kOtherKey, "refused"},
        {"a name from before keys takes the first key with a proven game", "old1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed, hour, real_proofs::freshId()), played.log), kOtherKey,
         "ok"},
        {"and from then on needs it", "old1", played.score,
         real_proofs::proofField(real_proofs::ticket(played.seed, hour, real_proofs::freshId()), played.log), kKey,
         "refused"},
    };
    std::map<std::string, int> outcomes;
    for (const auto& c : cases) {
        ServerReply reply = provenUpload(c.name, c.score, c.proof, c.key);
        // A refusal is an ordinary answer with status 200; the body alone tells the outcomes
        // apart.
        EXPECT_EQ(reply.status, 200) << c.why;
        EXPECT_EQ(reply.body, c.reply) << c.why;
        // Tallies by the reply received, so the metrics are compared with what the server
        // answered. With the replies as listed this gives 2 verified and 12 refused.
        ++outcomes[reply.body == "ok" ? "verified" : "refused"];
    }
    const std::string score = std::to_string(played.score);
    // kim1 and old1 hold equal scores, and kim1, which registered and scored first, is listed
    // first. lee1 stays at 0 because its one upload reused kim1's proof.
    EXPECT_EQ(standings("kim1").rows, (std::vector<std::string>{"kim1 " + score, "old1 " + score, "lee1 0"}));

    // The operator's metrics count every proof by its outcome.
    auto scraped = httplib::Client("127.0.0.1", server_.adminPort()).Get("/metrics");
    ASSERT_TRUE(scraped);
    for (const auto& [outcome, count] : outcomes) {
        // The newline at the end belongs to the match: without it a count of 2 would also be found
        // at the start of 20.
        const std::string line = "quarvo_proofs_total{outcome=\"" + outcome + "\"} " + std::to_string(count) + "\n";
        EXPECT_NE(scraped->body.find(line), std::string::npos) << line << scraped->body;
    }
}

// Sends the race through whole HTTP requests, so the server's own handling of the proof is part of
// it as well as the store's.
TEST_P(ProvenUploadTest, OfTwoUploadsOfOneProofAtTheSameMomentOneWins) {
    const real_proofs::Game& played = game();
    ASSERT_GT(played.score, 0);
    startVerified();
    ASSERT_EQ(nameCheckWithKey("kim1", kKey).body, "success");
    ASSERT_EQ(nameCheckWithKey("lee1", kOtherKey).body, "success");
    for (int round = 0; round < 5; ++round) {
        // A fresh id each round gives an unused ticket, while the score stays the same. From round
        // 1 on the winner therefore gets "ok" although kim1 may already hold that score: the reply
        // says the proof was accepted, not that the score rose.
        const std::string proof =
            real_proofs::proofField(real_proofs::ticket(played.seed, 3'600'000, real_proofs::freshId()), played.log);
        std::string first;
        std::string second;
        // Each thread writes its own string, and both are read after the joins, so they need no
        // lock.
        std::thread one([&] { first = provenUpload("kim1", played.score, proof, kKey).body; });
        std::thread other([&] {
            second = round % 2 ? provenUpload("kim1", played.score, proof, kKey).body
                               : provenUpload("lee1", played.score, proof, kOtherKey).body;
        });
        one.join();
        other.join();
        // Either thread may win, so the replies are compared without regard to order; two of "ok"
        // or two of "refused" both fail.
        std::multiset<std::string> replies = {first, second};
        EXPECT_EQ(replies, (std::multiset<std::string>{"ok", "refused"})) << "round " << round;
    }
}

// Uploaders keep sending proven games while the server is killed; after the restart
// every answered score is there, and no answered proof is taken again.
TEST_P(ProvenUploadTest, AKillLosesNoAnsweredScoreAndTakesNoTicketTwice) {
    const real_proofs::Game& played = game();
    ASSERT_GT(played.score, 0);
    startVerified();
    constexpr int kUploaders = 8;
    for (int i = 0; i < kUploaders; ++i) ASSERT_EQ(nameCheckWithKey("run" + std::to_string(100 + i), kKey).body, "success");
    // One attempt, kept so that it can be sent again after the restart. It counts as answered when
    // "ok" came back; a request cut off by the kill stays false, since the uploader cannot know
    // what became of it.
    struct Upload {
        std::string name;
        std::string proof;
        bool answered = false;
    };
    // One list per uploader, sized before the threads start. Each thread appends to its own list
    // and the test reads them after the joins, so no lock is needed.
    std::vector<std::vector<Upload>> sent(kUploaders);
    // Counts finished attempts, whatever their reply. It is atomic because the test polls it while
    // the uploaders run.
    std::vector<std::atomic<int>> progress(kUploaders);
    std::atomic<bool> stop{false};
    std::vector<std::thread> uploaders;
    for (int i = 0; i < kUploaders; ++i) {
        uploaders.emplace_back([&, i] {
            const std::string name = "run" + std::to_string(100 + i);
            // Ends after 200 attempts even if stop is never set, which bounds the thread's life.
            for (int n = 0; n < 200 && !stop; ++n) {
                Upload upload{name, real_proofs::proofField(real_proofs::ticket(played.seed, 3'600'000,
                                                                                real_proofs::freshId()),
                                                            played.log)};
                upload.answered = provenUpload(name, played.score, upload.proof, kKey).body == "ok";
                sent[i].push_back(upload);
                ++progress[i];
            }
        });
    }
    // Kill once some uploads were answered (bounded: the uploaders stop on their own).
    for (int waited = 0; waited < 500; ++waited) {
        int answered = 0;
        // An uploader counts here once it has finished at least three attempts. The loop waits for
        // all eight, for at most 500 sleeps of 10 ms, about five seconds.
        for (int i = 0; i < kUploaders; ++i) answered += progress[i].load() > 2 ? 1 : 0;
        if (answered == kUploaders) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the server gets no chance to write anything late: a score must
    // already be stored when its "ok" goes out. The uploaders are still sending at this point, so
    // requests can be cut off midway.
    server_.stop(SIGKILL);
    stop = true;
    // Joining before the restart keeps leftover uploads away from the new server and makes the
    // lists complete before they are read.
    for (auto& uploader : uploaders) uploader.join();
    startVerified();
    const std::string score = std::to_string(played.score);
    int answered = 0;
    for (const auto& uploads : sent) {
        for (const auto& upload : uploads) {
            if (!upload.answered) continue;
            ++answered;
            // Name, score, proof and key are the ones that got "ok" before, and the secret is
            // unchanged, so the used ticket is what should cause the refusal.
            EXPECT_EQ(provenUpload(upload.name, played.score, upload.proof, kKey).body, "refused") << upload.name;
        }
    }
    // Without at least one answered upload the loop above would check nothing and still pass.
    EXPECT_GT(answered, 0);
    Standings seen = standings("run100");
    for (int i = 0; i < kUploaders; ++i) {
        bool anyAnswered = false;
        // One answered upload is enough to expect the full score, because all uploads claim the
        // same one.
        for (const auto& upload : sent[i]) anyAnswered = anyAnswered || upload.answered;
        const std::string row = "run" + std::to_string(100 + i) + " " + (anyAnswered ? score : "0");
        // Looks for the row anywhere in the list, since the names share one score and their order
        // is not the point here.
        EXPECT_NE(std::find(seen.rows.begin(), seen.rows.end(), row), seen.rows.end()) << row;
    }
}

// Runs the three tests on each store, so the kill and restart are tried against all of them.
INSTANTIATE_TEST_SUITE_P(Stores, ProvenUploadTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

}  // namespace
