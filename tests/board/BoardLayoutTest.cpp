// A new game: the board's geometry on different screens, the opening deal and the queue.
#include <set>
#include <string>

#include "BoardHarness.h"

namespace {

// Checks a freshly started game against fixed expectations, without playing a full turn. One test
// repeats per screen size and compares cell, header and tile placement with a table. Another
// repeats per random seed and checks rules that must hold whatever is dealt. The last launches the
// app alone, reads the shared state and the recorded audio calls, and only then starts a game to
// hear its first sound. The tests read the live board through the harness, so a game must be
// started before board is used.
struct ScreenCase {
    const char* name;
    engine::Size screen;
    // Rows lie 62 units apart on both screens: 670 - 62 = 608 on the tall one, 529 - 62 = 467 on
    // the other.
    float rows[6];  // y of rows 0 (top) to 5 (bottom)
};

const ScreenCase kScreens[] = {
    {"tall 640x1136", {640.0f, 1136.0f}, {670, 608, 546, 484, 422, 360}},
    {"three by four", {480.0f, 640.0f}, {529, 467, 405, 343, 281, 219}},
};

class BoardLayout : public BoardHarness, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(BoardLayout, CellsSitOnWholeUnitsAndHeadersAboveTheTopRow) {
    startGame(1, GetParam().screen);
    // The x values hold for both screens; only the heights differ. Lanes count from 1 but this
    // array from 0, hence lane - 1 below.
    const float lanesX[3] = {175, 320, 465};
    for (int row = 0; row < 6; ++row) {
        for (int lane = 1; lane <= board::kLaneCount; ++lane) {
            const engine::Point p = cellPoint(lane, row);
            EXPECT_EQ(p.x, lanesX[lane - 1]) << "lane " << lane << " row " << row;
            EXPECT_EQ(p.y, GetParam().rows[row]) << "lane " << lane << " row " << row;
        }
    }
    for (int lane = 1; lane <= board::kLaneCount; ++lane) {
        EXPECT_EQ(headerPoint(lane).x, lanesX[lane - 1]);
        // On the tall screen this is 670 + 105.4 = 775.4. The fraction has no exact float form, so
        // the comparison allows rounding, unlike the exact one for cells.
        EXPECT_FLOAT_EQ(headerPoint(lane).y, GetParam().rows[0] + 105.4f);
    }
    // The top row is faint and drawn behind the other tiles.
    for (int lane = 1; lane <= board::kLaneCount; ++lane) {
        // Tiles are numbered row by row from the top, so adding kLaneCount to an index gives the
        // tile directly below.
        EXPECT_EQ(board->cellTile[lane]->opacity(), 51);
        EXPECT_LT(board->cellTile[lane]->zOrder(), board->cellTile[lane + board::kLaneCount]->zOrder());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, BoardLayout, ::testing::ValuesIn(kScreens),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "tall 640x1136" becomes "tall_640x1136". The cast matters because
                             // isalnum is undefined for negative char values.
                             for (auto& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

class OpeningDeal : public BoardHarness, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(OpeningDeal, TwoFullRowsWithoutStackedPairsAndAQueueOfOnesAndTwos) {
    startGame(GetParam());
    EXPECT_EQ(board->blocksOnBoard(), 6);
    for (int lane = 1; lane <= board::kLaneCount; ++lane) {
        const std::vector<int> numbers = board->laneNumbers(lane);
        ASSERT_EQ(numbers.size(), 2u) << "lane " << lane;
        for (int n : numbers) {
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 3);
        }
        // Equal blocks merge when one lands on the other, so the deal must not start with such a
        // pair.
        EXPECT_NE(numbers[0], numbers[1]) << "lane " << lane << " starts with a stacked pair";
        const int waiting = board->headerNumber(lane);
        EXPECT_TRUE(waiting == 1 || waiting == 2) << "header " << lane << " holds " << waiting;
    }
    EXPECT_EQ(board->dropLane, 1);
    EXPECT_EQ(board->dropMarker->position(), headerPoint(1));
    EXPECT_EQ(board->score, 0);
    EXPECT_EQ(board->scoreLabel->text(), "0");
    EXPECT_EQ(board->undoLeft, 3);
    EXPECT_EQ(board->historyCount, 0);
    EXPECT_FALSE(board->gameOver);
    EXPECT_FALSE(board->boardBusy);
    // Every label stands on its block.
    for (int i = 1; i <= board::kBlockCount; ++i) EXPECT_EQ(board->blockLabel[i]->position(), board->blockSprite[i]->position());
}

INSTANTIATE_TEST_SUITE_P(Seeds, OpeningDeal, ::testing::Values(1u, 2u, 3u, 17u, 99u, 12345u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

class StartUp : public BoardHarness {};

TEST_F(StartUp, AnEmptyStoreGivesTheFirstRunStateAndEffectsPlayAtFullRightPan) {
    launch(1);
    auto* shared = SingleTon::getInstance();
    EXPECT_FALSE(shared->effectsMuted);
    EXPECT_FALSE(shared->musicMuted);
    EXPECT_EQ(shared->bgmNumber, 1);
    EXPECT_EQ(shared->bestScore, 0);
    EXPECT_EQ(shared->adsDue, 0);
    EXPECT_FLOAT_EQ(shared->gameSpeed, 1.0f);

    std::vector<std::string> preloaded;
    bool trackOneStarted = false;
    // No volume call would leave -1, which can't pass for a real volume; after several calls the
    // last one counts.
    float volume = -1.0f;
    for (const auto& call : audioCalls().calls()) {
        if (call.op == "preloadEffect") preloaded.push_back(call.file);
        if (call.op == "playMusic" && call.file == kMusicTrack1 && call.loop) trackOneStarted = true;
        if (call.op == "setMusicVolume") volume = call.volume;
    }
    EXPECT_TRUE(trackOneStarted);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    // Stops the test on a wrong count, since the loop below indexes seven entries.
    ASSERT_EQ(preloaded.size(), 7u);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(preloaded[k - 1], shared->effectFile[k]) << "effect " << k;

    newGame();
    // Drops the sounds of the launch and the game's start, so that front() below is the first
    // sound of the tap.
    audioCalls().clear();
    tapDropBar();
    ASSERT_FALSE(audioCalls().calls().empty());
    const engine::AudioCall& played = audioCalls().calls().front();
    EXPECT_EQ(played.op, "playEffect");
    EXPECT_EQ(played.file, shared->effectFile[2]);
    EXPECT_FALSE(played.loop);
    EXPECT_FLOAT_EQ(played.pitch, 1.0f);
    EXPECT_FLOAT_EQ(played.pan, 1.0f);
    EXPECT_FLOAT_EQ(played.gain, 1.0f);
}

}  // namespace
