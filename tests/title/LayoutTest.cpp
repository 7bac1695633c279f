// The title's column of buttons keeps its spacing and stays on screen on tall and short
// phones alike.
#include <gtest/gtest.h>

#include <string>

#include "title/TitleFixture.h"

namespace {

// Starts the game at three screen sizes and compares the boxes of the title's buttons and labels
// with each other and with the visible screen. Each size is one run of the single test: it
// launches at that size, reads the boxes before any touch, then checks spacing, bounds and resting
// colours. Heights grow upward, so "under" means a smaller y, and a gap is the upper box's minY
// less the lower box's maxY.
class LayoutTest : public TitleTest, public ::testing::WithParamInterface<engine::Size> {};

TEST_P(LayoutTest, ButtonsKeepTheirSpacingAndStayOnScreen) {
    launch(1, GetParam());
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    const engine::Size screen = engine::director().visibleSize();
    const engine::Rect play = t->stageButton[1]->boundingBox();
    const engine::Rect ranking = t->stageButton[2]->boundingBox();
    const engine::Rect more = t->stageButton[3]->boundingBox();
    const engine::Rect sound = t->soundButton->boundingBox();
    const engine::Rect bgm1 = t->bgmButton1->boundingBox();
    const engine::Rect bgm2 = t->bgmButton2->boundingBox();
    const engine::Rect name = t->titleLabel->boundingBox();

    // An empty box could still satisfy some of the comparisons below, so the test ends here if
    // Play has no width.
    ASSERT_GT(play.width, 0.0f) << "the tile image did not load";
    EXPECT_NEAR(play.minY() - ranking.maxY(), 25.0f, 0.01f) << "Ranking sits 25 under Play";
    EXPECT_NEAR(ranking.minY() - sound.maxY(), 25.0f, 0.01f) << "the switches sit 25 under Ranking";
    EXPECT_GT(sound.minY(), more.maxY()) << "More games lies below the switches";
    // These three checks together make the two stacked track buttons exactly as tall as the sound
    // switch beside them.
    EXPECT_NEAR(bgm1.maxY(), sound.maxY(), 0.01f);
    EXPECT_NEAR(bgm1.minY(), bgm2.maxY(), 0.01f) << "the track buttons meet halfway";
    EXPECT_NEAR(bgm2.minY(), sound.minY(), 0.01f);
    EXPECT_LT(bgm1.maxX(), sound.minX()) << "the track buttons stand left of the sound switch";
    EXPECT_GT(sound.minX(), screen.width / 2);
    EXPECT_NEAR(name.maxY(), screen.height, 0.01f);
    EXPECT_NEAR(name.minX(), 5.0f, 0.01f);
    EXPECT_LT(t->bestScoreLabel->boundingBox().maxY(), 0.9f * screen.height);
    EXPECT_GT(t->bestScoreLabel->boundingBox().minY(), play.maxY()) << "the best score is above Play";

    // The title label is not in this list: its top edge is meant to touch the screen's top, and is
    // held to that within 0.01 above.
    for (const engine::Rect& r : {play, ranking, more, sound, bgm1, bgm2}) {
        EXPECT_GE(r.minX(), 0.0f);
        EXPECT_LE(r.maxX(), screen.width);
        EXPECT_GE(r.minY(), 0.0f);
        EXPECT_LE(r.maxY(), screen.height);
    }

    EXPECT_EQ(t->stageButton[1]->color(), palette(1));
    EXPECT_EQ(t->stageButton[2]->color(), palette(5));
    EXPECT_EQ(t->stageButton[3]->color(), palette(4));
    EXPECT_EQ(t->soundButton->color(), palette(2));
    EXPECT_EQ(t->bgmButton1->color(), palette(3));
    EXPECT_EQ(t->bgmButton2->color(), palette(10));
}

INSTANTIATE_TEST_SUITE_P(Title, LayoutTest,
                         ::testing::Values(engine::Size{640.0f, 1136.0f}, engine::Size{640.0f, 960.0f},
                                           engine::Size{1080.0f, 2340.0f}),
                         [](const auto& info) {
                             // The casts drop the decimals, because GoogleTest takes no dot in a
                             // case name: 640 by 1136 becomes "640x1136".
                             return std::to_string(int(info.param.width)) + "x" +
                                    std::to_string(int(info.param.height));
                         });

}  // namespace
