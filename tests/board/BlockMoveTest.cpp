// The player's two moves: the drop-bar fall of the waiting block and the lift-and-place
// of a lane's top block, with their timing, targets and looks.
#include "BoardHarness.h"
#include "support/TestNames.h"

namespace {

// The timing checks stop two frames before the expected landing and look again one frame after it.
constexpr float kFrame = 1.0f / 60.0f;

class BlockMoves : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        startGame(7);
    }
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void chooseFastSpeed() {
        tapNode(board->speedButton);
        ASSERT_FLOAT_EQ(board->speedFactor, 1.5f);
    }
    float blockScale(int entry) const { return board->blockSprite[entry]->scaleX(); }
};

// One drop into lane 1. Rows count from 0 at the top to 5 at the bottom, so the landing row is 5
// minus the number of blocks already there: four blocks give row 1.
struct FallCase {
    const char* name;
    std::vector<int> dropLaneHolds;  // bottom first
    bool fast;
    int landingRow;                  // from the top
    bool endsGame;
};

// The lanes alternate 1 and 2 and the falling block is a 3, so no block in the lane touches its
// equal.
const FallCase kFalls[] = {
    {"empty lane", {}, false, 5, false},
    {"empty lane fast", {}, true, 5, false},
    {"four blocks", {1, 2, 1, 2}, false, 1, false},
    {"four blocks fast", {1, 2, 1, 2}, true, 1, false},
    {"five blocks reach the top row", {1, 2, 1, 2, 1}, false, 0, true},
};

class Falls : public BlockMoves, public ::testing::WithParamInterface<FallCase> {};

// Brackets the landing time from both sides, then lets the turn finish and checks the refilled
// header, the next drop lane and the end of the game.
TEST_P(Falls, TheWaitingBlockFallsToItsCellAtElevenHundredUnitsASecond) {
    const FallCase& c = GetParam();
    if (c.fast) chooseFastSpeed();
    placeBoard({c.dropLaneHolds, {}, {}}, {3, 1, 1}, 1);
    // Looked up before the tap, because the header is refilled with another block during the turn.
    const int falling = board->blockAt(headerPoint(1));
    const engine::Point target = cellPoint(1, c.landingRow);
    // Fast speed divides the time by 1.5: a fall of 330 units takes 0.3 s, or 0.2 s when fast.
    const float seconds = (headerPoint(1).y - target.y) / 1100.0f / (c.fast ? 1.5f : 1.0f);

    tapDropBar();
    EXPECT_TRUE(board->boardBusy);
    wait(seconds - 2 * kFrame);
    EXPECT_GT(board->blockSprite[falling]->position().y, target.y) << "landed too early";
    wait(3 * kFrame);
    EXPECT_EQ(board->blockSprite[falling]->position(), target);
    ASSERT_TRUE(settle());

    // Checked again after settling: the rest of the turn must not shift the block or part it from
    // its label.
    EXPECT_EQ(board->blockSprite[falling]->position(), target);
    EXPECT_EQ(board->blockLabel[falling]->position(), target);
    EXPECT_NE(board->headerNumber(1), 0) << "the emptied header is refilled";
    EXPECT_EQ(board->dropLane, 2);
    EXPECT_EQ(board->dropMarker->position(), headerPoint(2));
    EXPECT_FALSE(board->boardBusy);
    EXPECT_EQ(board->gameOver, c.endsGame);
}

INSTANTIATE_TEST_SUITE_P(Lanes, Falls, ::testing::ValuesIn(kFalls),
                         [](const auto& info) { return caseName(info.param.name); });

// Four turns from lane 1 are enough to show the wrap from lane 3 back to 1 and one step beyond it.
TEST_F(BlockMoves, DropLaneCyclesAndTheRefillLandsOnTheJustEmptiedHeader) {
    placeBoard({{}, {}, {}}, {1, 2, 1}, 1);
    const int expected[] = {2, 3, 1, 2};
    for (int turn = 0; turn < 4; ++turn) {
        // Read before the turn, as dropTurn() moves the drop lane on and the refill belongs to the
        // lane just used.
        const int lane = board->dropLane;
        dropTurn();
        EXPECT_NE(board->headerNumber(lane), 0) << "turn " << turn;
        EXPECT_EQ(board->dropLane, expected[turn]);
        EXPECT_EQ(board->dropMarker->position(), headerPoint(expected[turn]));
    }
}

TEST_F(BlockMoves, LiftingAndPuttingBackALaneTopBlock) {
    placeBoard({{1}, {1, 2}, {}}, {3, 3, 3}, 1);
    // Row 4 is the second cell from the bottom, the top of a lane holding two blocks.
    const int top = board->blockAt(cellPoint(2, 4));
    const int before = effectPlays(3);

    tapLane(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->liftedColumn, 2);
    EXPECT_EQ(board->liftedBlock, top);
    // The lift multiplies the resting scale of 1.2 by 1.17, about 1.404; the label rests at 1, so
    // it shows 1.17 alone.
    EXPECT_FLOAT_EQ(blockScale(top), 1.2f * 1.17f);
    EXPECT_FLOAT_EQ(board->blockLabel[top]->scale(), 1.17f);
    EXPECT_EQ(board->blockGlow[top]->opacity(), 255);
    EXPECT_EQ(board->columnZone[2]->opacity(), 255);
    EXPECT_EQ(board->blockSprite[top]->zOrder(), 16);
    EXPECT_EQ(effectPlays(3), before + 1);
    EXPECT_FALSE(board->boardBusy) << "a lift keeps the board open";

    // The second tap on the same lane puts the block back, and every look the lift changed must
    // return to its resting value.
    tapLane(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_FLOAT_EQ(blockScale(top), 1.2f);
    EXPECT_EQ(board->blockGlow[top]->opacity(), 0);
    EXPECT_EQ(board->columnZone[2]->opacity(), 0);
    EXPECT_EQ(board->blockSprite[top]->zOrder(), 10);
    EXPECT_EQ(board->blockSprite[top]->position(), cellPoint(2, 4));
    EXPECT_EQ(effectPlays(3), before + 2);
    EXPECT_FALSE(board->boardBusy);
}

TEST_F(BlockMoves, AMovedBlockJumpsOntoTheOtherLaneTopWithAHeightOfTheCellPlusAQuarter) {
    // Lane 1's only block at y 360, lane 3's top at y 422: target (465, 484), height 62 + 62 / 4.
    placeBoard({{1}, {}, {2, 3}}, {2, 2, 2}, 1);
    const int moving = board->blockAt(cellPoint(1, 5));
    tapLane(1);
    tapLane(3);
    EXPECT_TRUE(board->boardBusy);
    EXPECT_TRUE(board->moveSettling);
    // Half of the 0.4 s jump, where the arc is highest: the midpoint of 360 and 484 is 422, and
    // 77.5 above that is 499.5.
    wait(0.2f);
    const engine::Point mid = board->blockSprite[moving]->position();
    EXPECT_NEAR(mid.x, 320.0f, 0.5f);
    EXPECT_NEAR(mid.y, (360.0f + 484.0f) / 2 + 77.5f, 0.5f);
    // The other half and one frame of slack, so the landing itself has been drawn.
    wait(0.2f + kFrame);
    EXPECT_EQ(board->blockSprite[moving]->position(), (engine::Point{465.0f, 484.0f}));
    ASSERT_TRUE(settle());
    // Lanes are listed from the bottom up, so the moved 1 comes last, on top of 2 and 3.
    EXPECT_EQ(board->laneNumbers(3), (std::vector<int>{2, 3, 1}));
    // The move settled, so the waiting block of lane 1 fell into the emptied lane.
    EXPECT_EQ(board->laneNumbers(1), (std::vector<int>{2}));
    EXPECT_FALSE(board->boardBusy);
}

struct JumpCase {
    const char* name;
    bool fast;
    float seconds;
};

// Fast speed shortens the jump from 0.4 s to about 0.267 s.
const JumpCase kJumps[] = {{"normal speed", false, 0.4f}, {"fast speed", true, 0.4f / 1.5f}};

class Jumps : public BlockMoves, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jumps, AJumpToAnEmptyLaneLandsOnItsBottomCellInTime) {
    if (GetParam().fast) chooseFastSpeed();
    // The drop lane is 2, so a waiting block that falls after the jump lands in neither of the
    // lanes under test.
    placeBoard({{1, 2}, {}, {}}, {3, 3, 3}, 2);
    const int moving = board->blockAt(cellPoint(1, 4));
    tapLane(1);
    tapLane(3);
    wait(GetParam().seconds - 2 * kFrame);
    EXPECT_NE(board->blockSprite[moving]->position(), cellPoint(3, 5));
    wait(3 * kFrame);
    EXPECT_EQ(board->blockSprite[moving]->position(), cellPoint(3, 5));
    ASSERT_TRUE(settle());
    EXPECT_FLOAT_EQ(blockScale(moving), 1.2f) << "the lift's growth does not survive the jump";
}

INSTANTIATE_TEST_SUITE_P(Speeds, Jumps, ::testing::ValuesIn(kJumps),
                         [](const auto& info) { return caseName(info.param.name); });

// The lifted block has to return to its own cell at its resting size while the waiting 3 falls
// into the empty lane 3.
TEST_F(BlockMoves, TappingTheDropBarWhileLiftedCancelsTheLiftAndDrops) {
    placeBoard({{1}, {1, 2}, {}}, {3, 3, 3}, 3);
    const int lifted = board->blockAt(cellPoint(2, 4));
    tapLane(2);
    // Counted after the lift, so only the drop can add to it.
    const int drops = effectPlays(2);
    tapDropBar();
    // Checked before settling: the tap itself ends the lift, not the end of the fall.
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_EQ(board->columnZone[2]->opacity(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(effectPlays(2), drops + 1);
    EXPECT_FLOAT_EQ(blockScale(lifted), 1.2f);
    EXPECT_EQ(board->blockSprite[lifted]->position(), cellPoint(2, 4));
    EXPECT_EQ(board->laneNumbers(3), (std::vector<int>{3}));
}

// Drives presses and releases separately, which the tap helpers join; nowhere() is a point off the
// lanes and the bar.
class SlideOffs : public BlockMoves {
protected:
    engine::Point lane1() const { return lanePoint(1); }
    engine::Point lane2() const { return lanePoint(2); }
    engine::Point bar() const { return dropBarPoint(); }
    engine::Point nowhere() const { return {320.0f, 100.0f}; }
};

// The steps share one board and build on each other: the lift in the third is still needed in the
// fourth. A zone's opacity tells its state, 127 while pressed, 255 while its block is lifted and 0
// when hidden.
TEST_F(SlideOffs, ATouchThatEndsOffItsTargetDoesNothing) {
    placeBoard({{1}, {1, 2}, {}}, {3, 3, 3}, 1);

    // Drop bar pressed, finger slides off: no fall, bar hidden.
    down(bar().x, bar().y);
    EXPECT_EQ(board->dropBar->opacity(), 127);
    up(nowhere().x, nowhere().y);
    EXPECT_EQ(board->dropBar->opacity(), 0);
    EXPECT_FALSE(board->boardBusy);
    EXPECT_EQ(board->headerNumber(1), 3);

    // Lane 1 pressed, released on lane 2, nothing lifted: nothing lifts, lane 1 hides.
    down(lane1().x, lane1().y);
    EXPECT_EQ(board->columnZone[1]->opacity(), 127);
    up(lane2().x, lane2().y);
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_EQ(board->columnZone[1]->opacity(), 0);
    EXPECT_EQ(board->columnZone[2]->opacity(), 0);

    // Lane 2 lifted; lane 1 pressed and released nowhere: lane 2 stays marked, lane 1 hides.
    tapLane(2);
    down(lane1().x, lane1().y);
    up(nowhere().x, nowhere().y);
    EXPECT_EQ(board->liftedColumn, 2);
    EXPECT_EQ(board->columnZone[2]->opacity(), 255);
    EXPECT_EQ(board->columnZone[1]->opacity(), 0);

    // Lane 2 pressed again and released nowhere: still lifted and marked.
    down(lane2().x, lane2().y);
    up(nowhere().x, nowhere().y);
    EXPECT_EQ(board->liftedColumn, 2);
    EXPECT_EQ(board->columnZone[2]->opacity(), 255);
    EXPECT_FALSE(board->boardBusy);
}

// Only the end of the flash is checked: the zone is hidden again, nothing is lifted and the lift
// sound has not played.
TEST_F(BlockMoves, TappingAnEmptyLaneWithNothingLiftedOnlyFlashesIt) {
    placeBoard({{1}, {}, {}}, {3, 3, 3}, 1);
    const int before = effectPlays(3);
    tapLane(3);
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_EQ(board->columnZone[3]->opacity(), 0);
    EXPECT_EQ(effectPlays(3), before);
}

// A header number of 0 means that no block waits there. The turn must still refill that header,
// move on to lane 2 and free the board, or the game would hang on a busy board.
TEST_F(BlockMoves, AFallWithNoWaitingBlockStillEndsTheTurn) {
    placeBoard({{1}, {2}, {}}, {0, 1, 1}, 1);
    tapDropBar();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(board->boardBusy);
    EXPECT_NE(board->headerNumber(1), 0) << "the empty header was refilled";
    EXPECT_EQ(board->dropLane, 2);
    bool explained = false;
    // The log has to say why nothing fell; one matching line anywhere is enough.
    for (const auto& line : engine::logLines())
        explained = explained || line.text.find("no waiting block") != std::string::npos;
    EXPECT_TRUE(explained);
}

}  // namespace
