// Leaving a game while its last turn is still playing out abandons it: the fading board
// must not end its game behind the player's back, record its score or make an
// interstitial due.
#include "BoardHarness.h"
#include "state/PreferenceKeys.h"

namespace {

enum class WayOut { Restart, Home, BackKey };

class LeavingMidTurn : public BoardHarness, public ::testing::WithParamInterface<WayOut> {
protected:
    void leave(WayOut way) {
        switch (way) {
            case WayOut::Restart: tapNode(board->regameButton); break;
            case WayOut::Home: tapNode(board->homeButton); break;
            case WayOut::BackKey: back(); break;
        }
    }
};

TEST_P(LeavingMidTurn, TheAbandonedGameNeverEnds) {
    startGame();
    // Lane 1 full to row 1: the 3 on its header falls into the top row and would end the game.
    placeBoard({{1, 2, 1, 2, 1}, {}, {}}, {3, 1, 1}, 1);
    board->score = 5000;
    tapDropBar();
    wait(0.05f);  // the block is still falling
    ASSERT_TRUE(board->boardBusy);

    leave(GetParam());
    ASSERT_TRUE(settle());

    engine::Preferences saved(prefsFile());
    EXPECT_EQ(saved.getInteger(pref::kBestScore), 0) << "the abandoned score became the best";
    EXPECT_FALSE(saved.getBool(pref::kAdsDue)) << "an interstitial became due for a game that never ended";
    EXPECT_FALSE(logged("게임오버!"));
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Board, LeavingMidTurn,
    ::testing::Values(WayOut::Restart, WayOut::Home, WayOut::BackKey),
    [](const ::testing::TestParamInfo<WayOut>& info) -> std::string {
        switch (info.param) {
            case WayOut::Restart: return "Restart";
            case WayOut::Home: return "Home";
            case WayOut::BackKey: return "BackKey";
        }
        return "Unknown";
    });

}  // namespace
