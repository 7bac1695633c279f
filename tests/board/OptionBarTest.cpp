// The option bar: speed toggles between x1 and x2 for the rest of the run, restart and
// home leave the board, and a press that slides off does nothing.
#include "BoardHarness.h"

namespace {

class OptionBar : public BoardHarness {
protected:
    void SetUp() override {
        BoardHarness::SetUp();
        startGame(3);
    }
    // The old board goes away with its scene, so the pointer must be fetched again once the change
    // is over. It becomes null when the new scene holds no board.
    void followSceneChange() {
        ASSERT_TRUE(settle());
        board = layerAs<AddSubLayer001>();
    }
};

TEST_F(OptionBar, TwoSpeedTapsGoToTimesTwoAndBack) {
    struct Step {
        const char* label;
        float factor;
    };
    // The label x2 stands for a factor of 1.5, not 2.
    const Step steps[] = {{"x1", 1.0f}, {"x2", 1.5f}, {"x1", 1.0f}};
    const int clicks = effectPlays(6);
    // The first pass checks the starting state without a tap, so three steps make only two click
    // sounds. The factor is compared on both the board and the singleton, which must agree.
    for (int k = 0; k < 3; ++k) {
        if (k > 0) tapNode(board->speedButton);
        EXPECT_EQ(board->speedLabel->text(), steps[k].label) << "step " << k;
        EXPECT_FLOAT_EQ(board->speedFactor, steps[k].factor) << "step " << k;
        EXPECT_FLOAT_EQ(SingleTon::getInstance()->gameSpeed, steps[k].factor) << "step " << k;
    }
    EXPECT_EQ(effectPlays(6), clicks + 2);
}

TEST_F(OptionBar, TheChosenSpeedLastsForTheRunButNotAcrossAnAppRestart) {
    tapNode(board->speedButton);
    tapNode(board->regameButton);
    followSceneChange();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->speedLabel->text(), "x2");
    EXPECT_FLOAT_EQ(board->speedFactor, 1.5f);

    tapNode(board->homeButton);
    EXPECT_TRUE(logged("홈"));
    ASSERT_TRUE(settle());
    // Asks for the layer instead of using the board pointer, which is stale after leaving for
    // home. The next new game sets it again.
    EXPECT_EQ(layerAs<AddSubLayer001>(), nullptr);
    newGame();
    EXPECT_EQ(board->speedLabel->text(), "x2");

    // Launching again brings back x1, so the speed is kept in memory for the run and not restored
    // from saved data.
    launch(3);
    newGame();
    EXPECT_EQ(board->speedLabel->text(), "x1");
    EXPECT_FLOAT_EQ(board->speedFactor, 1.0f);
}

struct SlideOffCase {
    const char* name;
    // A member pointer, because the table is built before any board exists. The test applies it to
    // the board of its own game.
    engine::ImageNode* AddSubLayer001::*button;
};

const SlideOffCase kSlideOffs[] = {
    {"restart", &AddSubLayer001::regameButton},
    {"home", &AddSubLayer001::homeButton},
    {"speed", &AddSubLayer001::speedButton},
};

class SlideOff : public OptionBar, public ::testing::WithParamInterface<SlideOffCase> {};

TEST_P(SlideOff, APressThatSlidesOffDoesNothingAndRestoresTheTint) {
    engine::ImageNode* button = board->*GetParam().button;
    const engine::Point at = button->position();
    // Emptied before the press so that the final check covers the press, the slide and the
    // release: none of them may make a sound.
    audioCalls().clear();
    down(at.x, at.y);
    EXPECT_EQ(button->color(), (engine::Color{204, 204, 204}));
    // The finger leaves the button before it is lifted. The release then has to restore the
    // resting tint of 127 from the pressed tint of 204 without running the button's action.
    move(320.0f, 100.0f);
    up(320.0f, 100.0f);
    EXPECT_EQ(button->color(), (engine::Color{127, 127, 127}));
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_EQ(board->speedLabel->text(), "x1");
    EXPECT_TRUE(audioCalls().calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, SlideOff, ::testing::ValuesIn(kSlideOffs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionBar, WithEffectsOffEveryButtonStillWorksSilently) {
    SingleTon::getInstance()->effectsMuted = true;
    audioCalls().clear();
    tapNode(board->speedButton);
    EXPECT_EQ(board->speedLabel->text(), "x2");
    // Plays a turn so that the undo below has something to take back. That undo lowers the count
    // from 3 to 2, which proves that it really ran.
    tapDropBar();
    ASSERT_TRUE(settle());
    tapNode(board->undoButton);
    EXPECT_EQ(board->undoLeft, 2);
    tapNode(board->regameButton);
    EXPECT_TRUE(logged("다시시작"));
    // Other audio calls are allowed here; only playing an effect counts as a failure.
    for (const auto& call : audioCalls().calls()) EXPECT_NE(call.op, "playEffect") << call.file;
}

TEST_F(OptionBar, ButtonsSitInTheCornersInAColumnOnTheRight) {
    // Expected places are worked out from the board's own size. Button centres lie 48 from the
    // edges and the right column steps down by 96, so speed is 144 and undo 240 below the top.
    const float W = board->contentSize().width;
    const float H = board->contentSize().height;
    EXPECT_EQ(board->homeButton->position(), (engine::Point{48.0f, H - 48.0f}));
    EXPECT_EQ(board->regameButton->position(), (engine::Point{W - 48.0f, H - 48.0f}));
    EXPECT_FLOAT_EQ(board->speedButton->position().x, W - 48.0f);
    EXPECT_NEAR(board->speedButton->position().y, H - 48.0f - 96.0f, 1e-3);
    EXPECT_NEAR(board->undoButton->position().y, H - 48.0f - 2 * 96.0f, 1e-3);
    EXPECT_EQ(board->undoLabel->text(), "x3");
}

}  // namespace
