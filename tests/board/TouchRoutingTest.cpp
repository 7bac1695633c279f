// How touches reach the board: one finger at a time owns it, a busy or finished board
// still lets restart and home work, and the back key leaves for the title.
#include "BoardHarness.h"
#include "support/TestNames.h"

namespace {

// One frame at 60 frames a second, used to look just before and just after the end of the fade.
constexpr float kFrame = 1.0f / 60.0f;

class TouchRouting : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        startGame(5);
        // All headers hold a 3 and no lane does, so the first drop, into empty lane 3, and the
        // next one, onto the 2 in lane 1, end without a merge.
        placeBoard({{1, 2}, {2, 1}, {}}, {3, 3, 3}, 3);
    }
    // A point on the board layer that hits no button, lane or drop bar. A touch here still owns
    // the board although it presses nothing.
    static constexpr engine::Point kNowhere{320.0f, 100.0f};
    bool sceneChangeStarted() const { return engine::director().transitioning(); }
};

struct SecondFingerCase {
    const char* name;
    // A function instead of a point, since the position can only be read from a board that is
    // already running.
    engine::Point (*target)(const AddSubLayer001&);
};

const SecondFingerCase kSecondFingers[] = {
    {"restart", [](const AddSubLayer001& b) { return b.regameButton->position(); }},
    {"home", [](const AddSubLayer001& b) { return b.homeButton->position(); }},
    {"speed", [](const AddSubLayer001& b) { return b.speedButton->position(); }},
    {"undo", [](const AddSubLayer001& b) { return b.undoButton->position(); }},
    {"lane", [](const AddSubLayer001& b) { return b.columnZone[2]->position(); }},
    {"drop bar", [](const AddSubLayer001& b) { return b.dropBar->position(); }},
};

class SecondFinger : public TouchRouting, public ::testing::WithParamInterface<SecondFingerCase> {};

TEST_P(SecondFinger, IsRefusedForItsWholeLife) {
    // Without a turn to take back, an undo press would change nothing and the undo case would pass
    // even if the second finger got through.
    dropTurn();  // something to undo
    const engine::Point target = GetParam().target(*board);
    const int undoLeft = board->undoLeft;
    const int dropLane = board->dropLane;
    audioCalls().clear();

    // Finger 0 stays down during the whole press of finger 1. The second finger goes down, moves
    // and lifts on the target, so each of its events has to be refused, not only the first.
    down(kNowhere.x, kNowhere.y, 0);
    down(target.x, target.y, 1);
    move(kNowhere.x + 5, kNowhere.y, 0);
    move(target.x, target.y, 1);
    up(target.x, target.y, 1);
    up(kNowhere.x, kNowhere.y, 0);
    ASSERT_TRUE(settle());

    EXPECT_FALSE(sceneChangeStarted());
    // The same layer pointer means that no restart has replaced the board.
    EXPECT_EQ(layerAs<AddSubLayer001>(), board);
    EXPECT_EQ(board->speedLabel->text(), "x1");
    EXPECT_EQ(board->undoLeft, undoLeft);
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_EQ(board->dropLane, dropLane);
    // A flag left set here could make a later release act on a button that its finger never
    // pressed.
    EXPECT_FALSE(board->regamePressed || board->homePressed || board->speedPressed || board->undoPressed);
    EXPECT_TRUE(audioCalls().calls().empty()) << "nothing reacted, nothing sounded";
}

INSTANTIATE_TEST_SUITE_P(Targets, SecondFinger, ::testing::ValuesIn(kSecondFingers),
                         [](const auto& info) { return caseName(info.param.name); });

struct BusyButtonCase {
    const char* name;
    engine::Point (*target)(const AddSubLayer001&);
    const char* logLine;  // null: the button must not react on a busy board
};

const BusyButtonCase kBusyButtons[] = {
    {"restart", [](const AddSubLayer001& b) { return b.regameButton->position(); }, "다시시작"},
    {"home", [](const AddSubLayer001& b) { return b.homeButton->position(); }, "홈"},
    {"speed", [](const AddSubLayer001& b) { return b.speedButton->position(); }, nullptr},
    {"undo", [](const AddSubLayer001& b) { return b.undoButton->position(); }, nullptr},
};

class BusyBoard : public TouchRouting, public ::testing::WithParamInterface<BusyButtonCase> {};

TEST_P(BusyBoard, StillReachesRestartAndHomeOnly) {
    // Gives undo a finished turn to take back, so that its refusal below comes from the busy board
    // and not from an empty history.
    dropTurn();
    // The drop is not played out, so the block is still falling and the board is busy when the
    // button is tapped.
    tapDropBar();
    ASSERT_TRUE(board->boardBusy);
    const int undoLeft = board->undoLeft;
    tap(GetParam().target(*board));
    if (GetParam().logLine) {
        EXPECT_TRUE(logged(GetParam().logLine));
        EXPECT_TRUE(sceneChangeStarted());
    } else {
        EXPECT_FALSE(sceneChangeStarted());
        EXPECT_EQ(board->speedLabel->text(), "x1");
        EXPECT_EQ(board->undoLeft, undoLeft);
        // Even the tint has to stay at rest, so a refused button gives no sign of having been
        // pressed.
        EXPECT_EQ(board->speedButton->color(), (engine::Color{127, 127, 127}));
        EXPECT_EQ(board->undoButton->color(), (engine::Color{127, 127, 127}));
    }
    // Lets the fall or the scene change finish before the test ends.
    ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(Buttons, BusyBoard, ::testing::ValuesIn(kBusyButtons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchRouting, PressedFlagsAreClearedAtEveryOwnedTouchEnd) {
    // The drop bar's own end closes the board; its press is still cleared.
    down(dropBarPoint().x, dropBarPoint().y);
    EXPECT_TRUE(board->dropBarPressed);
    up(dropBarPoint().x, dropBarPoint().y);
    EXPECT_TRUE(board->boardBusy);
    EXPECT_FALSE(board->dropBarPressed);
    ASSERT_TRUE(settle());

    // A lane pressed and released elsewhere.
    down(lanePoint(1).x, lanePoint(1).y);
    EXPECT_TRUE(board->columnPressed[1]);
    up(kNowhere.x, kNowhere.y);
    // All lanes are checked, not only the pressed one, because the release may happen far from the
    // lane where the press began.
    for (int lane = 1; lane <= board::kLaneCount; ++lane) EXPECT_FALSE(board->columnPressed[lane]) << "lane " << lane;
}

TEST_F(TouchRouting, ACancelledTouchFreesTheBoard) {
    // Touch 4 is cancelled over the same lane it went down on. It must free the board without
    // lifting a block, so the lift seen below can come only from touch 9.
    down(lanePoint(2).x, lanePoint(2).y, 4);
    cancel(lanePoint(2).x, lanePoint(2).y, 4);
    EXPECT_EQ(board->activeTouchId, -1);
    down(lanePoint(2).x, lanePoint(2).y, 9);
    up(lanePoint(2).x, lanePoint(2).y, 9);
    EXPECT_EQ(board->liftedColumn, 2);
    // The cancelled touch's late end is not delivered.
    up(lanePoint(2).x, lanePoint(2).y, 4);
    EXPECT_EQ(board->liftedColumn, 2);
}

// A finger whose release the platform lost comes down again with the same id.
struct RepeatedIdCase {
    const char* name;
    int firstLane;   // where the lost touch went down (0: nowhere on the board)
    int secondLane;  // where the same id comes down again
};

const RepeatedIdCase kRepeatedIds[] = {
    {"twice nowhere", 0, 0},
    {"lane then nowhere", 1, 0},
    {"nowhere then lane", 0, 2},
    {"the same lane", 2, 2},
};

class RepeatedTouchId : public TouchRouting, public ::testing::WithParamInterface<RepeatedIdCase> {};

TEST_P(RepeatedTouchId, EndsTheOldTouchAndTheBoardKeepsAnswering) {
    // Lane numbers start at 1, which leaves 0 free to mean a point off every target.
    auto at = [this](int lane) { return lane ? lanePoint(lane) : kNowhere; };
    const engine::Point first = at(GetParam().firstLane);
    const engine::Point second = at(GetParam().secondLane);
    // Two presses with one id and no release between them, as when the first release was lost.
    // Refusing the second as a rival finger would leave the board held by a touch that never ends.
    down(first.x, first.y, 3);
    down(second.x, second.y, 3);
    EXPECT_EQ(board->activeTouchId, 3) << "the new touch is the one followed";
    up(second.x, second.y, 3);
    EXPECT_EQ(board->activeTouchId, -1);
    for (int lane = 1; lane <= board::kLaneCount; ++lane) EXPECT_FALSE(board->columnPressed[lane]) << "lane " << lane;
    // The second lane is also the expected lift. With lane 1 first and nowhere second the result
    // is 0, so the lost press on lane 1 must not lift anything when the later release arrives.
    EXPECT_EQ(board->liftedColumn, GetParam().secondLane) << "only the second touch acted";

    // Later taps and keys still work.
    if (board->liftedColumn == 0) tapLane(1);
    EXPECT_NE(board->liftedColumn, 0);
    const int lifted = board->liftedColumn;
    // Picks a lane other than the lifted one: from lane 1 or 2 the block goes to lane 3, which the
    // fixture left empty, and from lane 3 it would go to lane 1.
    engine::eventDispatcher().keyReleased(lifted == 3 ? engine::KeyCode::Digit1 : engine::KeyCode::Digit3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->liftedColumn, 0) << "the key put the lifted block down";
}

INSTANTIATE_TEST_SUITE_P(Lost, RepeatedTouchId, ::testing::ValuesIn(kRepeatedIds),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(TouchRouting, TheBackKeyLeavesForTheTitleInSixTenthsOfASecond) {
    tapDropBar();  // works on a busy board too
    back();
    EXPECT_TRUE(sceneChangeStarted());
    // During the fade the board still lives in the outgoing scene, so the pointer remains usable
    // up to the end of the change.
    EXPECT_EQ(engine::director().outgoingScene()->children().front().get(), board);
    back();  // ignored during the fade
    // The first wait stops two frames short of 0.6 seconds, when the fade must still be running.
    // Three more frames end one frame past it, when it must be over, so the length is pinned from
    // both sides.
    wait(0.6f - 2 * kFrame);
    EXPECT_TRUE(sceneChangeStarted());
    wait(3 * kFrame);
    EXPECT_FALSE(sceneChangeStarted());
    // Checks the layer of the new scene, as the board pointer no longer leads to a living board.
    EXPECT_EQ(layerAs<AddSubLayer001>(), nullptr);
    EXPECT_EQ(engine::director().runningScene()->children().size(), 1u) << "one new title scene";
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 0) << "an abandoned game is not a best score";
}

}  // namespace
