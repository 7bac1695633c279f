// Merging: equal top pairs of a lane merge into one number higher and score 2 to the
// power of the new number; chains resolve one after another; new numbers follow the
// highest number in play.
#include <algorithm>

#include "BoardHarness.h"
#include "support/TestNames.h"

namespace {

// One frame at 60 frames a second, added to timed waits so that a step due exactly at the end of a
// wait has already run.
constexpr float kFrame = 1.0f / 60.0f;

class Merges : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        startGame(7);
    }
};

// Lanes are listed from row 5, the bottom, upwards, so {3, 2} puts the 3 in row 5 and the 2 in row
// 4. The score is the sum over all merges of the turn, not only the last one.
struct MergeCase {
    const char* name;
    std::vector<std::vector<int>> lanes;
    int falling;  // waiting on lane 1's header, the drop lane
    std::vector<std::vector<int>> after;
    int score;
    const char* shown;
};

// In the chain case the falling 2 meets the 2 and makes a 3 for 8 points, and that 3 meets the 3
// below and makes a 4 for 16, so 24 in all. In the top pair case the 2 lies between both 1s, so
// they never touch and nothing is scored.
const MergeCase kMerges[] = {
    {"two ones make a two", {{1}, {}, {}}, 1, {{2}, {}, {}}, 4, "4"},
    {"two twos make a three", {{2}, {}, {}}, 2, {{3}, {}, {}}, 8, "8"},
    {"two twelves make a thirteen", {{12}, {}, {}}, 12, {{13}, {}, {}}, 8192, "8,192"},
    {"a chain of two merges", {{3, 2}, {}, {}}, 2, {{4}, {}, {}}, 24, "24"},
    {"only the top pair counts", {{1, 2}, {}, {}}, 1, {{1, 2, 1}, {}, {}}, 0, "0"},
    {"neighbours across lanes never merge", {{}, {1}, {1}}, 1, {{1}, {1}, {1}}, 0, "0"},
};

class MergeTable : public Merges, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTable, TheFallSettlesIntoTheExpectedLanesAndScore) {
    const MergeCase& c = GetParam();
    placeBoard(c.lanes, {c.falling, 1, 1}, 1);
    dropTurn();
    // Lanes count from 1 but the expected table counts from 0, hence the shift by one.
    for (int lane = 1; lane <= board::kLaneCount; ++lane) EXPECT_EQ(board->laneNumbers(lane), c.after[lane - 1]) << "lane " << lane;
    EXPECT_EQ(board->score, c.score);
    EXPECT_EQ(board->scoreLabel->text(), c.shown);
    EXPECT_FALSE(board->boardBusy);
    // Sprite and label are separate nodes, so a merge or fall that moved just one of them would
    // show up here. The check runs over the whole pool, parked blocks included.
    for (int i = 1; i <= board::kBlockCount; ++i) EXPECT_EQ(board->blockLabel[i]->position(), board->blockSprite[i]->position());
}

INSTANTIATE_TEST_SUITE_P(Pairs, MergeTable, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return caseName(info.param.name); });

// Checks the chain at moments inside the turn, which the table above cannot do because it looks
// only after the board has settled.
TEST_F(Merges, AChainScoresEightThenSixteenWithOneSlideAfterTheOther) {
    placeBoard({{3, 2}, {}, {}}, {2, 1, 1}, 1);
    // Two blocks fill rows 5 and 4, so the falling one lands in row 3. Distance divided by 1100
    // units a second gives the fall time at speed x1.
    const float fall = (headerPoint(1).y - cellPoint(1, 3).y) / 1100.0f;
    const int merges = effectPlays(4);
    tapDropBar();
    // One frame after landing the first merge is already scored and sounded, so both happen when a
    // slide starts and not when it ends.
    wait(fall + kFrame);
    EXPECT_EQ(board->score, 8);
    EXPECT_EQ(effectPlays(4), merges + 1);
    // A slide takes 0.3 seconds. Once it is over the second merge starts and adds 16 to the 8,
    // while the board stays busy until that slide ends too.
    wait(0.3f + kFrame);
    EXPECT_EQ(board->score, 24);
    EXPECT_EQ(effectPlays(4), merges + 2);
    EXPECT_TRUE(board->boardBusy) << "the second slide is still running";
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->laneNumbers(1), (std::vector<int>{4}));
    EXPECT_EQ(board->blockSprite[board->blockAt(cellPoint(1, 5))]->color(), (engine::Color{173, 25, 25}));
    EXPECT_FALSE(board->boardBusy);
}

// The turn merges two 1s into a 2 and adds 4, so 995 becomes 999 and 996 becomes 1,000. Only the
// last three digits are split off: 1234567 shows as 1234,567.
struct ScoreTextCase {
    int before;
    const char* shown;
};

class ScoreText : public Merges, public ::testing::WithParamInterface<ScoreTextCase> {};

TEST_P(ScoreText, TheScoreGetsOneThousandsSeparatorFromOneThousandOn) {
    placeBoard({{1}, {}, {}}, {1, 1, 1}, 1);
    // Set after the board is placed and before the turn, so the label has to be rewritten from
    // this value plus the merge.
    board->score = GetParam().before;
    dropTurn();
    EXPECT_EQ(board->scoreLabel->text(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Scores, ScoreText,
                         ::testing::Values(ScoreTextCase{995, "999"}, ScoreTextCase{996, "1,000"},
                                           ScoreTextCase{1001, "1,005"}, ScoreTextCase{1234563, "1234,567"}),
                         [](const auto& info) { return "Shows_" + caseName(info.param.shown); });

// The expected limits equal half the highest number, rounded down, plus one, but at least 2 and at
// most 13. For example 7 gives 4, 23 gives 12, 1 gives 2 and 30 gives 13.
struct RangeCase {
    int highest;
    int upper;
};

class NewNumbers : public Merges, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(NewNumbers, FollowTheHighestNumberInPlay) {
    int lowest = 99;
    int largest = 0;
    // New numbers are random, so many turns are sampled until both ends of the range have turned
    // up. The fixture's fixed seed makes the draws repeatable.
    for (int turn = 0; turn < 80; ++turn) {
        // The highest number waits in lane 1 while a 1 drops into empty lane 2. Nothing merges, so
        // the highest number stays as given when the new header number is drawn.
        placeBoard({{GetParam().highest}, {}, {}}, {1, 1, 1}, 2);
        dropTurn();
        const int n = board->headerNumber(2);
        lowest = std::min(lowest, n);
        largest = std::max(largest, n);
    }
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(largest, GetParam().upper);
}

INSTANTIATE_TEST_SUITE_P(Ranges, NewNumbers,
                         ::testing::Values(RangeCase{1, 2}, RangeCase{3, 2}, RangeCase{4, 3}, RangeCase{5, 3},
                                           RangeCase{7, 4}, RangeCase{13, 7}, RangeCase{23, 12},
                                           RangeCase{24, 13}, RangeCase{30, 13}),
                         [](const auto& info) {
                             return "Highest" + std::to_string(info.param.highest) + "_UpTo" +
                                    std::to_string(info.param.upper);
                         });

TEST_F(Merges, ANumberBeyondTheColourTableKeepsItsTint) {
    placeBoard({{24}, {}, {}}, {3, 1, 1}, 2);
    const int big = board->blockAt(cellPoint(1, 5));
    const engine::Color before = board->blockSprite[big]->color();
    // Writes the number directly, without tinting the sprite, which therefore still has the colour
    // of 24. The turn plays in lane 2 and leaves this block alone.
    board->blockNumber[big] = 25;
    dropTurn();
    EXPECT_EQ(board->blockSprite[big]->color(), before);
}


TEST_F(Merges, MergeEffectsClearAwayAndCombosCountRunsOfMergingTurns) {
    // Both merges of this chain count, so a single turn brings the combo to 2. The 2 on the third
    // header plays no part in either turn.
    placeBoard({{3, 2}, {}, {}}, {2, 1, 2}, 1);
    dropTurn();
    EXPECT_EQ(board->comboCount, 2);
    EXPECT_EQ(board->comboLabel->text(), "Combo 2");
    EXPECT_EQ(board->comboLabel->opacity(), 0) << "the combo is counted but never shown";
    // Pop-ups and sparks are gone, the burst has shrunk away.
    for (const auto& child : board->children()) {
        EXPECT_NE(std::string(child->kind()), "particles");
        // Children at 201 or above would be effects left over from the merges.
        EXPECT_LT(child->zOrder(), 201);
    }
    EXPECT_FLOAT_EQ(board->burstSprite->scale(), 0.0f);

    dropTurn();  // a 1 onto an empty lane: no merge ends the run
    EXPECT_EQ(board->comboCount, 0);
    EXPECT_EQ(board->comboLabel->text(), "Combo 0");
}

}  // namespace
