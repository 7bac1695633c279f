// The director as the scene flow uses it: the visible size of the fixed-width design,
// the fade between scenes (input off, old scene freed at the end), pause and frames.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {
using engine::Size;

class DirectorTest : public EngineTest {};

TEST_F(DirectorTest, VisibleHeightFollowsTheScreenAtFixedWidth) {
    // The height is 640 * screen height / screen width, rounded up: 1080x1920 gives 1137.8 and so
    // 1138, 480x640 gives 853.3 and so 854. Rounding down would leave a strip of the screen
    // uncovered.
    const struct {
        Size screen;
        float visibleHeight;
    } cases[] = {
        {{640, 1136}, 1136}, {{1080, 1920}, 1138}, {{640, 854}, 854},
        {{480, 640}, 854},   {{1440, 2560}, 1138}, {{320, 568}, 1136},
    };
    engine::director().setDesignResolution({640, 1136});
    for (const auto& c : cases) {
        engine::director().setScreenSize(c.screen);
        EXPECT_EQ(engine::director().visibleSize(), (Size{640, c.visibleHeight})) << c.screen.width << "x" << c.screen.height;
        // A scene takes its size from the director when it is made, so a new one is made for each
        // screen.
        EXPECT_EQ(engine::Scene::make()->contentSize(), (Size{640, c.visibleHeight}));
    }
}

TEST_F(DirectorTest, FadeKeepsInputOffAndFreesTheOldSceneWhenItEnds) {
    bool& oldGone = newFlag();
    bool& newGone = newFlag();
    engine::director().runWithScene(WatchedScene::make(&oldGone));
    auto* oldScene = engine::director().runningScene();
    int touches = 0;
    engine::TouchListener counter;
    // Counts the touch and returns true in one expression, since the count is above 0 after the
    // increment.
    counter.onBegan = [&](const engine::Touch&) { return ++touches > 0; };
    engine::eventDispatcher().addTouchListener(counter, 1);

    // The scene-change rule switches input off itself; the fade keeps it off.
    engine::eventDispatcher().setEnabled(false);
    engine::director().replaceScene(WatchedScene::make(&newGone), 0.6f);
    auto* newScene = engine::director().runningScene();
    EXPECT_EQ(engine::director().outgoingScene(), oldScene);
    EXPECT_TRUE(engine::director().transitioning());

    // 0.6 s are 36 frames, 18 to darken the old scene and 18 to uncover the new one. Darkness is
    // 9/18 at frame 9, full at frame 18 where the new scene takes over, 0.5 again at frame 27 and
    // 1/18 at frame 35.
    const struct {
        int frame;
        bool showingOld;
        float darkness;
    } samples[] = {{9, true, 0.5f}, {18, false, 1.0f}, {27, false, 0.5f}, {35, false, 1.0f / 18.0f}};
    int done = 0;
    for (const auto& s : samples) {
        frames(s.frame - done);
        done = s.frame;
        EXPECT_EQ(engine::director().showingOutgoing(), s.showingOld) << s.frame;
        EXPECT_NEAR(engine::director().fadeDarkness(), s.darkness, 1e-3) << s.frame;
        EXPECT_FALSE(engine::eventDispatcher().enabled()) << s.frame;
        EXPECT_FALSE(oldGone) << s.frame;
        engine::eventDispatcher().touchBegan(0, {10, 10});
        EXPECT_EQ(touches, 0) << s.frame;
    }
    // The 36th frame ends the fade, and everything changes in it at once: the old scene is freed,
    // the outgoing pointer is cleared and touches reach the listener again.
    frames(1);
    EXPECT_TRUE(oldGone);
    EXPECT_FALSE(newGone);
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_EQ(engine::director().outgoingScene(), nullptr);
    EXPECT_EQ(engine::director().runningScene(), newScene);
    EXPECT_TRUE(engine::eventDispatcher().enabled());
    engine::eventDispatcher().touchBegan(0, {10, 10});
    EXPECT_EQ(touches, 1);
}

TEST_F(DirectorTest, ASecondChangeDuringAFadeFinishesTheFirst) {
    bool& firstGone = newFlag();
    bool& secondGone = newFlag();
    bool& thirdGone = newFlag();
    engine::director().runWithScene(WatchedScene::make(&firstGone));
    engine::director().replaceScene(WatchedScene::make(&secondGone), 0.6f);
    frames(10);
    // Ten of the first fade's 36 frames have passed. The new change ends that fade at once: the
    // first scene is freed and the second, until now incoming, becomes the outgoing one, so no
    // more than two scenes are held.
    engine::director().replaceScene(WatchedScene::make(&thirdGone), 0.7f);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    engine::director().advance(0.7f);
    EXPECT_TRUE(secondGone);
    EXPECT_FALSE(thirdGone);
    EXPECT_TRUE(engine::eventDispatcher().enabled());
}

TEST_F(DirectorTest, ASceneChangeFromAnActionCallBackIsSafe) {
    bool& oldGone = newFlag();
    engine::director().runWithScene(WatchedScene::make(&oldGone));
    auto* holder = engine::director().runningScene()->add(engine::Node::make());
    // The second change finishes the first, which gives up the scene whose node is running this
    // very call-back. The lambda captures nothing, so it does not lean on that node.
    holder->run(engine::callBack([] {
        engine::director().replaceScene(engine::Scene::make(), 0.6f);
        engine::director().replaceScene(engine::Scene::make(), 0.6f);
    }));
    frames(1);
    EXPECT_TRUE(oldGone);
    engine::director().advance(0.6f);
    EXPECT_FALSE(engine::director().transitioning());
}

TEST_F(DirectorTest, APausedDirectorStandsStill) {
    auto& scene = runScene();
    auto* node = scene.add(engine::Node::make());
    node->run(engine::moveTo(0.1f, {100, 0}));
    engine::director().pause();
    // Time that passes during a pause is dropped, not saved up: after resuming, 0.1 s gives
    // exactly 6 frames, not 66.
    engine::director().advance(1.0f);
    EXPECT_EQ(node->position().x, 0.0f);
    EXPECT_EQ(engine::director().frameCount(), 0u);
    engine::director().resume();
    engine::director().advance(0.1f);
    EXPECT_EQ(node->position().x, 100.0f);
    EXPECT_EQ(engine::director().frameCount(), 6u);
}

TEST_F(DirectorTest, StoppingTheRuntimeFreesScenesAndWhatTheyRun) {
    bool& runningGone = newFlag();
    bool& outgoingGone = newFlag();
    engine::director().runWithScene(WatchedScene::make(&outgoingGone));
    engine::director().replaceScene(WatchedScene::make(&runningGone), 0.6f);
    engine::director().runningScene()->run(engine::repeatForever(engine::delay(0.1f)));
    // Stops the runtime 3 frames into a 36-frame fade, while both scenes are alive and one runs an
    // endless action, so neither a finished fade nor a finished action can do the freeing.
    frames(3);
    engine::stopRuntime();
    EXPECT_TRUE(runningGone);
    EXPECT_TRUE(outgoingGone);
}

}  // namespace
}  // namespace enginetest
