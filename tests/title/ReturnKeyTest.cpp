// Return on the title is a tap on Play: the same click, the same 0.7 s fade into a new
// game, and nothing while a finger owns the screen. No other key but back does anything.
#include "TitleFixture.h"
#include "board/AddSubLayer001.h"

namespace {

// Compares the Return key with a finger's tap on Play, then checks when Return is refused and that
// other input leaves the title alone. Keys go straight to the event dispatcher as releases, with
// no press before them. The outcome is read from the director's transition state, the effects
// played and the first layer of the running scene.
constexpr int kPlay = 1;

using TitleKeys = TitleTest;

void pressKey(engine::KeyCode key) { engine::eventDispatcher().keyReleased(key); }

TEST_F(TitleKeys, ReturnPlaysAsATapOnPlayDoes) {
    struct Heard {
        int effects;
        bool fading;
        bool gameAfterTheFade;
    };
    // Launches anew for each way of playing, so the second run starts from the title again and not
    // from the game the first one opened.
    auto playBy = [this](bool key) {
        launch();
        audioCalls().clear();
        if (key) {
            pressKey(engine::KeyCode::Return);
        } else {
            tapOn(title()->stageButton[kPlay]);
        }
        // The effects are counted before any time passes, so the click has to come with the input
        // itself.
        Heard heard{effectsPlayed(), engine::director().transitioning(), false};
        // The two waits straddle the end of the 0.7 s fade: at 0.65 s it must still run, at 0.75 s
        // it must be over.
        wait(0.65f);
        heard.fading = heard.fading && engine::director().transitioning();
        wait(0.1f);
        heard.gameAfterTheFade = !engine::director().transitioning() && layerAs<AddSubLayer001>() != nullptr;
        return heard;
    };
    const Heard byTap = playBy(false);
    const Heard byKey = playBy(true);
    EXPECT_EQ(byKey.effects, byTap.effects);
    // Equal counts alone would also pass if both ways were silent.
    EXPECT_EQ(byKey.effects, 1);
    EXPECT_TRUE(byKey.fading);
    EXPECT_TRUE(byKey.gameAfterTheFade);
}

TEST_F(TitleKeys, ReturnWaitsWhileAFingerIsDown) {
    launch();
    const engine::Point blank = blankSpot();
    down(blank.x, blank.y, 3);
    pressKey(engine::KeyCode::Return);
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_FALSE(title()->stagePressed[kPlay]);
    up(blank.x, blank.y, 3);
    // The same key now works, which shows that the held finger was what stopped the first one.
    pressKey(engine::KeyCode::Return);
    EXPECT_TRUE(engine::director().transitioning());
}

TEST_F(TitleKeys, OtherKeysDoNothing) {
    launch();
    audioCalls().clear();
    for (engine::KeyCode key : {engine::KeyCode::Space, engine::KeyCode::Digit1, engine::KeyCode::R,
                                engine::KeyCode::S, engine::KeyCode::Backspace, engine::KeyCode::Other})
        pressKey(key);
    engine::eventDispatcher().textEntered("play");
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_FALSE(engine::director().ended());
    EXPECT_EQ(effectsPlayed(), 0);
    EXPECT_NE(title(), nullptr);
}

}  // namespace
