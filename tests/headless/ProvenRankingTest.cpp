// A real game, played to game over by the headless game as a player plays it (the drop
// key until the game ends, then the ranking with a new name), against the real ranking
// server: with verified scores the game's exact score is on the board for its name, and
// the same upload by hand with a higher score, for another name, without the key or a
// second time is not; without verified scores the game registers and ranks as before.
#include <httplib.h>

#include <chrono>
#include <thread>

#include "HeadlessFixture.h"
#include "proof/GameReplay.h"
#include "proof/ProofCodec.h"
#include "server/RealProofs.h"
#include "server/ServerProcess.h"

namespace {

constexpr const char* kUpload = "/Ranking/Quarvo_insertRanking.php";
constexpr const char* kList = "/Ranking/Quarvo_loadRanking.php";
constexpr int kGamesToScore = 5;

// From the title: Play, then the drop key until long after the game is over (the board
// takes no key once it is).
std::string gameToTheEnd() {
    std::string script = "settle\ntap 320 683\nsettle\n";
    for (int i = 0; i < 300; ++i) script += "key space\nsettle\n";
    return script + "key back\nsettle\n";
}

// From the title: the ranking, a new name typed and OK.
std::string rankingWithANewName(const std::string& name) {
    return "tap 320 553\nsettle\ntext " + name + "\nkey return\nsettle\nsettle\n";
}

class ProvenRanking : public HeadlessFixture {
protected:
    void TearDown() override {
        server_.stop(SIGKILL);
        HeadlessFixture::TearDown();
    }
    void startServer(std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--database", path("ranking.db"), "--quiet"});
        ASSERT_TRUE(server_.start(extra, path("server.log"))) << "quarvo_server did not start";
        app::LaunchOptions options;
        options.rankingUrl = "http://127.0.0.1:" + std::to_string(server_.port());
        options.seed = 5;
        start(options);
    }
    std::string post(const std::string& script, const std::string& body) {
        auto reply = server_.client().Post(script, body, "application/x-www-form-urlencoded");
        return reply ? reply->body : std::string("(no reply)");
    }
    ServerProcess server_;
};

TEST_F(ProvenRanking, AProvenGameIsOnTheBoardAndNothingElseIs) {
    real_proofs::writeSecret(path("ticket.secret"));
    startServer({"--verified-scores", "--secret-file", path("ticket.secret")});
    // A verified server deals each game from a seed of its own, and now and then a deal
    // is over before any merge when every block is only dropped: play another then.
    nlohmann::json state;
    long long best = 0;
    for (int game = 0; game < kGamesToScore && best == 0; ++game) {
        play(gameToTheEnd());
        state = dump("game.json");
        best = state["shared"]["bestScore"].get<long long>();
    }
    ASSERT_GT(best, 0);
    const std::string saved = state["prefs"].value("BestProof", "");
    ASSERT_EQ(saved.rfind(std::to_string(best) + " ", 0), 0u) << saved;
    const std::string proof = saved.substr(saved.find(' ') + 1);

    // The server takes a game no sooner than it can be played; the headless clock runs
    // ahead of the wall's, so wait until the game's own playing time has passed since
    // its deal (read from the ticket, whose secret this test gave the server).
    std::optional<GameProof> parts = decodeProof(proof);
    ASSERT_TRUE(parts);
    const std::int64_t now = real_proofs::nowMs();
    ranking::ReadTicket ticket = ranking::TicketSigner(real_proofs::kSecret, 30 * real_proofs::kDayMs).read(parts->ticket, now);
    ASSERT_EQ(ticket.check, ranking::TicketCheck::Good);
    ReplayResult replayed = replayGame(ticket.facts.seed, parts->actions);
    ASSERT_TRUE(replayed.ok) << replayed.refusal;
    EXPECT_EQ(replayed.score, best);
    const auto playable = ticket.facts.issuedAtMs + static_cast<std::int64_t>(replayed.playSeconds * 1000) + 100;
    if (playable > now) std::this_thread::sleep_for(std::chrono::milliseconds(playable - now));

    play(rankingWithANewName("Prover1"));
    state = dump("ranking.json");
    const std::string key = state["prefs"].value("MyNameKey", "");
    ASSERT_EQ(key.size(), 32u);
    const std::string score = std::to_string(best);
    EXPECT_EQ(post(kList, "UserName=Prover1&UserScore=0"), "Prover1 " + score + "\n1");

    // The same game by hand: each changes nothing.
    ASSERT_EQ(post("/Ranking/Quarvo_NameCheck.php", "UserName=Other11&UserScore=0").substr(0, 7), "success");
    struct Case {
        const char* why;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"a higher score", "UserName=Prover1&UserScore=" + std::to_string(best + 1) + "&Proof=" + proof + "&UserKey=" + key},
        {"another name", "UserName=Other11&UserScore=" + score + "&Proof=" + proof},
        {"without the key", "UserName=Prover1&UserScore=" + score + "&Proof=" + proof},
        {"a second time", "UserName=Prover1&UserScore=" + score + "&Proof=" + proof + "&UserKey=" + key},
        {"no proof at all", "UserName=Other11&UserScore=999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(post(kUpload, c.body), "refused") << c.why;
    EXPECT_EQ(post(kList, "UserName=Other11&UserScore=0"), "Prover1 " + score + "\nOther11 0\n2");
}

TEST_F(ProvenRanking, AServerWithoutProofsStillRegistersAndRanksTheGame) {
    startServer({});
    play(gameToTheEnd());
    const long long best = dump("game.json")["shared"]["bestScore"].get<long long>();
    ASSERT_GT(best, 0);
    play(rankingWithANewName("Plain123"));
    nlohmann::json state = dump("ranking.json");
    EXPECT_EQ(state["prefs"].value("MyName", ""), "Plain123");
    EXPECT_EQ(post(kList, "UserName=Plain123&UserScore=0"), "Plain123 " + std::to_string(best) + "\n1");
    // The game asked for no ticket it could use, and sent no extra field.
    for (const auto& exchange : state["http"]) {
        const std::string body = exchange.value("body", "");
        EXPECT_EQ(body.find("Proof="), std::string::npos) << body;
        EXPECT_EQ(body.find("UserKey="), std::string::npos) << body;
    }
}

}  // namespace
