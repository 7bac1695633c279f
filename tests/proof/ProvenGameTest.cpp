// A game dealt from a ticket the ranking server handed out ahead of time: its seed is
// the ticket's, the next ticket is asked for as it starts, and a new best keeps the
// ticket and the action log beside the score, which replay to that very score.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "board/BoardHarness.h"
#include "game/Settings.h"
#include "proof/GameReplay.h"
#include "proof/ProofCodec.h"
#include "ranking/ScriptedRankingServer.h"
#include "state/PreferenceKeys.h"

namespace {

class ProvenGame : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        server_ = std::make_unique<ScriptedRankingServer>();
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(server_->bound());
        // The settings are shared by the whole process, so the old address is kept and put back in
        // TearDown.
        savedUrl_ = gameSettings().rankingBaseUrl;
        gameSettings().rankingBaseUrl = server_->baseUrl();
    }
    void TearDown() override {
        // The app is taken down while its server still stands, and the address is restored last.
        BoardHarness::TearDown();
        server_.reset();
        gameSettings().rankingBaseUrl = savedUrl_;
    }

    // Opens the app and waits for the ticket it asks for at start-up.
    void launchForTickets(std::uint32_t seed) {
        launch(seed);
        awaitTicketRequest();
    }
    void awaitTicketRequest() {
        // The short sleep gives the server real time to answer, and the step lets the app take the
        // answer in. Giving up after 20000 rounds is silent; the checks that follow then fail.
        for (int round = 0; round < 20000 && SingleTon::getInstance()->ticketRequestOut; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine::director().step(1.0f / 60.0f);
        }
    }
    void playToGameOver() {
        for (int turn = 0; turn < 200 && !board->gameOver; ++turn) dropTurn();
        ASSERT_TRUE(board->gameOver);
    }
    // Opens the preferences anew from their file, so the tests see what was really saved.
    std::string savedBestProof() { return engine::Preferences(prefsFile()).getString(pref::kBestProof); }

    std::unique_ptr<ScriptedRankingServer> server_;
    std::string savedUrl_;
};

TEST_F(ProvenGame, DealsFromItsTicketAndKeepsTheProofOfANewBest) {
    // Set before the launch, because the app asks for its first ticket as it starts.
    server_->reply(kNewGameScript, "4242 tkt.one");
    launchForTickets(7);
    newGame();
    EXPECT_EQ(board->gameSeed, 4242u);
    EXPECT_EQ(board->gameTicket, "tkt.one");
    awaitTicketRequest();
    EXPECT_EQ(server_->requestsTo(kNewGameScript).size(), 2u) << "the next game's ticket, asked for as this one starts";
    for (const auto& request : server_->requestsTo(kNewGameScript)) EXPECT_EQ(request.body, "");

    moveTurn(1, 2);
    playToGameOver();
    const std::string saved = savedBestProof();
    const std::string prefix = std::to_string(board->score) + " ";
    // The proof is saved as the score, a blank and the field, which ties it to the best it belongs
    // to.
    ASSERT_EQ(saved.rfind(prefix, 0), 0u) << saved;
    EXPECT_EQ(saved.substr(prefix.size()), encodeProof("tkt.one", board->actionLog.bytes()));
    EXPECT_EQ(engine::Preferences(prefsFile()).getInteger(pref::kBestScore), board->score);

    const auto proof = decodeProof(saved.substr(prefix.size()));
    ASSERT_TRUE(proof.has_value());
    EXPECT_EQ(proof->ticket, "tkt.one");
    // Replayed from the ticket's seed, not the 7 given at launch.
    const ReplayResult replay = replayGame(4242, proof->actions);
    EXPECT_TRUE(replay.ok) << replay.refusal;
    EXPECT_EQ(replay.score, board->score);
}

TEST_F(ProvenGame, ARestartIsANewGameWithTheNextTicket) {
    server_->reply(kNewGameScript, "4242 tkt.one");
    launchForTickets(7);
    // By now the first ticket has arrived, so this reply answers the request made when the first
    // game starts and serves the game after it.
    server_->reply(kNewGameScript, "777 tkt.two");
    newGame();
    awaitTicketRequest();
    dropTurn();
    tapNode(board->regameButton);
    wait(1.0f);
    // The restart puts up a new layer, so the board has to be fetched again before it is looked
    // at.
    board = layerAs<AddSubLayer001>();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->gameSeed, 777u);
    EXPECT_EQ(board->gameTicket, "tkt.two");
    EXPECT_EQ(board->actionLog.size(), 0u) << "the new game's log starts empty";
}

TEST_F(ProvenGame, WithoutATicketTheGameDealsLocallyAndItsBestHasNoProof) {
    {
        // The inner block closes these preferences before the app starts and reads the file.
        engine::Preferences prefs(prefsFile());
        prefs.setAll({{pref::kBestProof, "3 older"}});
    }
    launchForTickets(7);  // the server answers the ticket with 404
    newGame();
    EXPECT_EQ(board->gameSeed, 7u) << "the first local game deals from the run's seed";
    EXPECT_EQ(board->gameTicket, "");
    playToGameOver();
    // Any score above zero is a new best here, and it has to clear the older proof rather than
    // leave it beside a score it does not prove.
    EXPECT_EQ(savedBestProof(), "") << "the older proof is not this best's";
}

TEST_F(ProvenGame, LaterLocalGamesDealFromSeedsOfTheirOwn) {
    launchForTickets(7);
    newGame();
    const std::uint32_t first = board->gameSeed;
    newGame();
    const std::uint32_t second = board->gameSeed;
    newGame();
    EXPECT_NE(second, first);
    EXPECT_NE(board->gameSeed, second);
    // The same run's seed gives the same games again.
    launchForTickets(7);
    // Launching again starts the run's row of seeds from the beginning, so the first and second
    // games come back in order.
    newGame();
    EXPECT_EQ(board->gameSeed, first);
    newGame();
    EXPECT_EQ(board->gameSeed, second);
}

}  // namespace
