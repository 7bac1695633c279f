// Undo: three per game, each taking the board back to the end of the previous turn.
#include "BoardHarness.h"

namespace {

// Slot 0 stays unused: blocks are numbered from 1 to board::kBlockCount, as in the board's own
// arrays. With 22 slots the highest block number that fits is 21.
struct BoardState {
    engine::Point pos[22];
    int number[22];
    int dropLane;
    int score;
};

class Undo : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        startGame(11);
    }
    BoardState capture() const {
        BoardState s{};
        for (int i = 1; i <= board::kBlockCount; ++i) {
            s.pos[i] = board->blockSprite[i]->position();
            s.number[i] = board->blockNumber[i];
        }
        s.dropLane = board->dropLane;
        s.score = board->score;
        return s;
    }
    // Checks the labels and the drop marker as well as the fields, so an undo that moved a sprite
    // but left its number behind fails here. The text of when names the step in the failure
    // message.
    void expectState(const BoardState& s, const char* when) const {
        for (int i = 1; i <= board::kBlockCount; ++i) {
            EXPECT_EQ(board->blockSprite[i]->position(), s.pos[i]) << when << ", block " << i;
            EXPECT_EQ(board->blockLabel[i]->position(), s.pos[i]) << when << ", label " << i;
            // A parked block's number does not matter.
            if (!(s.pos[i] == kParkedPos)) {
                EXPECT_EQ(board->blockNumber[i], s.number[i]) << when << ", block " << i;
                EXPECT_EQ(board->blockLabel[i]->text(), std::to_string(s.number[i])) << when << ", block " << i;
            }
        }
        EXPECT_EQ(board->dropLane, s.dropLane) << when;
        EXPECT_EQ(board->dropMarker->position(), headerPoint(s.dropLane)) << when;
        EXPECT_EQ(board->score, s.score) << when;
    }
    void tapUndo() { tapNode(board->undoButton); }
};

TEST_F(Undo, NothingToUndoAtTheStart) {
    const BoardState opening = capture();
    // The count is read before the tap, so only the change matters: a refused undo leaves
    // effectPlays(6) as it was, a working one adds exactly one.
    const int clicks = effectPlays(6);
    tapUndo();
    EXPECT_EQ(effectPlays(6), clicks);
    EXPECT_EQ(board->undoLabel->text(), "x3");
    EXPECT_EQ(board->undoLeft, 3);
    EXPECT_EQ(board->undoButton->color(), (engine::Color{127, 127, 127}));
    expectState(opening, "after a useless undo");
}

TEST_F(Undo, OneTurnBackRestoresTheOpening) {
    const BoardState opening = capture();
    dropTurn();
    ASSERT_EQ(board->dropLane, 2);
    const int clicks = effectPlays(6);
    tapUndo();
    EXPECT_EQ(effectPlays(6), clicks + 1);
    expectState(opening, "after the undo");
    EXPECT_EQ(board->undoLabel->text(), "x2");
    EXPECT_EQ(board->scoreLabel->text(), "0");

    // Two undos are still left here, but the single snapshot is spent. A tap with an empty history
    // must not use up an undo, so the label stays at x2.
    tapUndo();
    EXPECT_EQ(board->undoLabel->text(), "x2") << "nothing older to go back to";
    expectState(opening, "after a second undo");

    // The restored board plays on.
    dropTurn();
    // A restored board must accept a whole turn again, ending with the drop lane on 2 just as the
    // first turn did.
    EXPECT_FALSE(board->boardBusy);
    EXPECT_EQ(board->dropLane, 2);
}

// Each turn adds one snapshot and each undo takes one off: the count goes 2, 1, 0 while the board
// goes back to afterFirst and then to the opening.
TEST_F(Undo, TwoTurnsGoBackOneAtATime) {
    const BoardState opening = capture();
    dropTurn();
    const BoardState afterFirst = capture();
    dropTurn();
    EXPECT_EQ(board->historyCount, 2);
    tapUndo();
    expectState(afterFirst, "first undo");
    EXPECT_EQ(board->historyCount, 1);
    tapUndo();
    expectState(opening, "second undo");
    EXPECT_EQ(board->historyCount, 0);
}

TEST_F(Undo, ThreeUndosUseThemAllUp) {
    // Four turns for three undos leave one snapshot over, so the press further down is refused
    // because undoLeft is 0 and not because the history is empty.
    for (int turn = 0; turn < 4; ++turn) dropTurn();
    for (int k = 0; k < 3; ++k) tapUndo();
    EXPECT_EQ(board->undoLeft, 0);
    EXPECT_EQ(board->undoLabel->text(), "x0");
    EXPECT_EQ(board->undoLabel->color(), (engine::Color{229, 76, 76}));

    const BoardState now = capture();
    const int clicks = effectPlays(6);
    // Press and release are sent apart so that the colour can be checked while the button is held.
    down(board->undoButton->position().x, board->undoButton->position().y);
    EXPECT_EQ(board->undoButton->color(), (engine::Color{127, 127, 127})) << "a dead button does not darken";
    up(board->undoButton->position().x, board->undoButton->position().y);
    EXPECT_EQ(effectPlays(6), clicks);
    expectState(now, "after pressing the dead button");
}

TEST_F(Undo, ARestoredScoreIsShownWithoutSeparator) {
    placeBoard({{1}, {}, {}}, {1, 2, 2}, 1);
    board->score = 1230;
    dropTurn();
    ASSERT_EQ(board->scoreLabel->text(), "1,234");
    // The second turn is there to be undone: going back over it returns to 1234, the score after
    // the first turn, not to the 1230 set by hand. The assertion before it shows that normal play
    // does write the separator.
    dropTurn();
    tapUndo();
    EXPECT_EQ(board->score, 1234);
    EXPECT_EQ(board->scoreLabel->text(), "1234");
}

TEST_F(Undo, UndoWhileLiftedDropsTheLiftSoTheGameCannotHang) {
    // The block that fell from lane 1's header is lane 1's top; lift it, then undo:
    // it goes back to the header and must not stay lifted.
    dropTurn();
    const int fallen = board->laneTopBlock(1);
    tapLane(1);
    ASSERT_EQ(board->liftedBlock, fallen);
    // The lift is allowed to finish first, so the values checked after the undo come from the undo
    // and not from a lift animation still running.
    ASSERT_TRUE(settle());

    tapUndo();
    ASSERT_EQ(board->blockSprite[fallen]->position(), headerPoint(1));
    EXPECT_EQ(board->liftedColumn, 0);
    for (int lane = 1; lane <= board::kLaneCount; ++lane) EXPECT_EQ(board->columnZone[lane]->opacity(), 0) << "lane " << lane;
    EXPECT_FLOAT_EQ(board->blockSprite[fallen]->scaleX(), 1.2f);
    EXPECT_EQ(board->blockGlow[fallen]->opacity(), 0);
    EXPECT_EQ(board->blockSprite[fallen]->zOrder(), 10);

    // The next taps lift and move lane 2's top; the header block stays where it waits.
    const int lane2Top = board->laneTopBlock(2);
    // With nothing lifted, a tap lifts the lane's top block, and the next tap moves it. Seeing
    // lane 2's top as liftedBlock shows that this tap was not taken as the second half of the old
    // lift.
    tapLane(2);
    EXPECT_EQ(board->liftedBlock, lane2Top);
    EXPECT_EQ(board->blockSprite[fallen]->position(), headerPoint(1));
    tapLane(3);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(board->boardBusy) << "the turn ended and the board is open again";
    EXPECT_FALSE(board->gameOver);
    EXPECT_NE(board->blockSprite[fallen]->position(), headerPoint(1)) << "the waiting block fell";
    EXPECT_EQ(board->dropLane, 2);
    EXPECT_NE(board->headerNumber(1), 0);
}


TEST_F(Undo, AFullHistoryDropsItsOldestSnapshot) {
    // The count is set by hand instead of playing thousands of turns. The first drop brings it to
    // 9999, the second leaves it there, and the undo must still find the newest snapshot, the one
    // that matches afterFirst, and bring the count to 9998.
    board->historyCount = 9998;
    dropTurn();
    EXPECT_EQ(board->historyCount, 9999);
    const BoardState afterFirst = capture();
    dropTurn();
    EXPECT_EQ(board->historyCount, 9999) << "ten thousand snapshots at most";
    tapUndo();
    expectState(afterFirst, "undo on a full history");
    EXPECT_EQ(board->historyCount, 9998);
}

}  // namespace
