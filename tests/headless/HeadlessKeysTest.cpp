// The headless script's `key NAME` and `text STRING` lines reach the game as a physical
// keyboard's keys and typed text do: a whole visit played by keys, from the title's
// Return to the name entry's typing, read back from the dump.
#include "HeadlessFixture.h"
#include "proof/ActionLog.h"
#include "proof/GameReplay.h"
#include "proof/ProofCodec.h"
#include "title/FirstScene.h"

namespace {

class HeadlessKeys : public HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        app::LaunchOptions options;
        options.screen = {640, 1136};
        // Nobody listens there: the name check fails at once, which is all this needs.
        options.rankingUrl = "http://127.0.0.1:9";
        start(options);
    }
};

TEST_F(HeadlessKeys, AGameIsPlayedByKeys) {
    play("key return\nsettle\n");
    nlohmann::json game = dump();
    ASSERT_EQ(game["scene"]["name"], "game");
    EXPECT_EQ(game["layer"]["historyCount"], 0);

    play("key 2\n");
    EXPECT_EQ(dump()["layer"]["liftedColumn"], 2);
    play("key 2\nkey space\nsettle\nkey s\n");
    game = dump();
    EXPECT_EQ(game["layer"]["liftedColumn"], 0);
    EXPECT_EQ(game["layer"]["historyCount"], 1);
    EXPECT_FLOAT_EQ(game["layer"]["speedFactor"].get<float>(), 1.5f);

    play("key u\n");
    game = dump();
    EXPECT_EQ(game["layer"]["historyCount"], 0);
    EXPECT_EQ(game["layer"]["undoLeft"], 2);

    play("key r\nsettle\n");
    game = dump();
    EXPECT_EQ(game["scene"]["name"], "game");
    EXPECT_EQ(game["layer"]["undoLeft"], 3);
    play("key back\nsettle\n");
    EXPECT_EQ(dump()["scene"]["name"], "title");
}

TEST_F(HeadlessKeys, AGamePlayedByKeysShowsTheLogThatReplaysToItsScore) {
    play("key return\nsettle\nkey 1\nkey 3\nsettle\n");
    nlohmann::json game = dump();
    for (int turn = 0; turn < 100 && !game["layer"]["gameOver"].get<bool>(); ++turn) {
        play("key space\nsettle\n");
        game = dump();
    }
    ASSERT_TRUE(game["layer"]["gameOver"].get<bool>());
    EXPECT_EQ(game["layer"]["gameTicket"], "") << "nobody handed out a ticket";

    const auto log = decodeBase64Url(game["layer"]["actionLog"].get<std::string>(), kMaxProofBytes);
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(proof::decodeActions(*log).actions.size(), game["layer"]["actionCount"].get<std::size_t>());
    const ReplayResult replay = replayGame(game["layer"]["gameSeed"].get<std::uint32_t>(), *log);
    EXPECT_TRUE(replay.ok) << replay.refusal;
    EXPECT_EQ(replay.score, game["layer"]["score"].get<long long>());
}

TEST_F(HeadlessKeys, ANameIsTypedAndSentByKeys) {
    auto* title = dynamic_cast<FirstScene*>(engine::director().runningScene()->children().front().get());
    ASSERT_NE(title, nullptr);
    const engine::Point ranking = title->stageButton[2]->position();
    play("tap " + std::to_string(ranking.x) + " " + std::to_string(ranking.y) + "\nsettle\n");
    ASSERT_EQ(dump()["scene"]["name"], "ranking");

    // A key cancelled under one finger is not typed by the next, which pressed no key.
    play("down 1 50 418\ncancel 1 50 418\ndown 2 320 620\nup 2 110 418\n");
    EXPECT_EQ(dump()["layer"]["nameBuffer"], "");

    play("text Kim#1[x] ok\nkey backspace\n");
    nlohmann::json entry = dump();
    EXPECT_EQ(entry["layer"]["nameBuffer"], "Kim#1[x]o");
    EXPECT_EQ(entry["layer"]["nameLength"], 9);
    EXPECT_EQ(entry["layer"]["shiftOn"], false);

    play("key return\nsettle\n");
    entry = dump();
    // The launch's request for a game ticket went out first, to the same closed port.
    ASSERT_EQ(entry["http"].size(), 2u);
    EXPECT_EQ(entry["http"][0]["url"], "http://127.0.0.1:9/Ranking/Quarvo_newGame.php");
    EXPECT_EQ(entry["http"][1]["body"], "UserName=Kim#1[x]o&UserScore=0");
    ASSERT_EQ(entry["messageBoxes"].size(), 1u);
    EXPECT_EQ(entry["layer"]["requestPending"], false);
}

}  // namespace
