// The frame loop's pacing as a window or a page runs it: a picture is drawn only when
// something it shows changed (a touch that tints a button, a running move, a fade, a new
// text, the screen), never for a screen that stays the same; the game wants steps only
// while something runs in it, and the time it sleeps is not its time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "support/LoopbackPort.h"
#include "support/TestNames.h"

namespace enginetest {
namespace {

// One frame interval of the director (1/60 s, as it keeps it).
constexpr double kFrame = static_cast<double>(1.0f / 60.0f);
constexpr engine::Color kPressed{166, 166, 166};

// A title-like screen: one button that darkens while a finger is on it.
struct Stage {
    engine::Scene* scene = nullptr;
    engine::Node* button = nullptr;
    engine::TextLabel* label = nullptr;
};

// A loop as the platforms run it, without a window: each pass advances the game by one
// frame of real time and "draws" when the picture is due.
struct Passes {
    engine::FramePacer pacer;

    // Whether each of `count` passes drew.
    std::vector<bool> run(int count) {
        std::vector<bool> drawn;
        for (int i = 0; i < count; ++i) {
            pacer.advance(kFrame);
            drawn.push_back(pacer.pictureDue());
            if (drawn.back()) pacer.pictureDrawn();
        }
        return drawn;
    }
};

struct PacingCase {
    std::string name;
    std::function<void(Stage&)> happens;  // between the last drawn pass and the next ones
    std::vector<bool> drawn;              // which of the next passes draw
    bool awakeAfter;                      // the game still wants steps after them
};

class FramePacerTest : public EngineTest, public ::testing::WithParamInterface<PacingCase> {
protected:
    Stage buildStage() {
        Stage stage;
        stage.scene = &runScene();
        auto button = engine::Node::make();
        button->setContentSize({200, 80});
        button->setPosition({220, 500});
        stage.button = stage.scene->add(std::move(button));
        stage.label = stage.scene->add(engine::TextLabel::make("0", "fonts/arial.ttf", 30));
        engine::Node* target = stage.button;
        engine::TouchListener press;
        press.onBegan = [target](const engine::Touch& touch) {
            if (target->boundingBox().contains(touch.location)) target->setColor(kPressed);
            return true;
        };
        press.onEnded = [target](const engine::Touch&) { target->setColor(engine::kWhite); };
        engine::eventDispatcher().addTouchListener(press, 1);
        return stage;
    }
};

TEST_P(FramePacerTest, DrawsOnlyWhatChanged) {
    const PacingCase& c = GetParam();
    Stage stage = buildStage();
    Passes loop;
    // The first pass shows the screen; from then on it stays as it is.
    EXPECT_EQ(loop.run(3), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(loop.pacer.awake());
    EXPECT_LT(loop.pacer.secondsToNextStep(), 0.0) << "nothing runs: the loop sleeps until input";

    c.happens(stage);
    EXPECT_EQ(loop.run(static_cast<int>(c.drawn.size())), c.drawn);
    EXPECT_EQ(loop.pacer.awake(), c.awakeAfter);
}

const PacingCase kPacingCases[] = {
    {"nothing happens", [](Stage&) {}, {false, false, false}, false},
    {"a finger on the button darkens it",
     [](Stage&) { engine::eventDispatcher().touchBegan(0, {320, 540}); },
     {true, false, false},
     false},
    {"a finger beside the button changes nothing",
     [](Stage&) { engine::eventDispatcher().touchBegan(0, {20, 20}); },
     {false, false, false},
     false},
    {"a property set to the value it has",
     [](Stage& s) {
         s.button->setPosition({220, 500});
         s.button->setVisible(true);
         s.button->setColor(engine::kWhite);
         s.label->setText("0");
     },
     {false, false, false},
     false},
    {"a new score text", [](Stage& s) { s.label->setText("128"); }, {true, false, false}, false},
    {"a node removed", [](Stage& s) { s.button->removeFromParent(); }, {true, false, false}, false},
    {"a new screen size", [](Stage&) { engine::director().setScreenSize({1170, 2532}); }, {true, false, false}, false},
    // The move is first stepped in the pass after the one that woke the game.
    {"a move of three frames",
     [](Stage& s) { s.button->run(engine::moveBy(3.0f / 60.0f, {30, 0})); },
     {false, true, true, true, false, false},
     false},
    {"a wait that moves nothing",
     [](Stage& s) { s.button->run(engine::delay(1.0f)); },
     {false, false, false, false},
     true},
    {"a fade to another scene",
     [](Stage&) { engine::director().replaceScene(engine::Scene::make(), 0.1f); },
     {true, true, true, true, true, true, true, false, false},
     false},
    {"a move while the game is in the background",
     [](Stage& s) {
         engine::director().pause();
         s.button->run(engine::moveBy(1.0f, {30, 0}));
     },
     {false, false, false},
     false},
};

INSTANTIATE_TEST_SUITE_P(Screens, FramePacerTest, ::testing::ValuesIn(kPacingCases),
                         [](const ::testing::TestParamInfo<PacingCase>& info) { return caseName(info.param.name); });

class FramePacerClockTest : public EngineTest {};

TEST_F(FramePacerClockTest, TimeAsleepIsNotTheGamesTime) {
    engine::Scene& scene = runScene();
    engine::Node* block = scene.add(engine::Node::make());
    engine::FramePacer pacer;
    pacer.advance(kFrame);
    pacer.pictureDrawn();

    // Ten seconds on the title with nothing running; then a tap starts a one-second move.
    pacer.advance(10.0);
    block->run(engine::moveBy(1.0f, {60, 0}));
    EXPECT_NEAR(pacer.secondsToNextStep(), kFrame, 1e-6) << "the first step is one frame after the wake-up";
    pacer.advance(10.0);
    EXPECT_EQ(block->position().x, 0.0f) << "the time asleep did not move the block";
    pacer.advance(kFrame);
    EXPECT_NEAR(block->position().x, 1.0f, 1e-3) << "one frame's worth of the move";

    // Hidden for a minute in the middle of the move, then shown again.
    pacer.restartClock();
    pacer.advance(60.0);
    EXPECT_NEAR(block->position().x, 1.0f, 1e-3) << "the move goes on from where it was";
    pacer.advance(kFrame);
    EXPECT_NEAR(block->position().x, 2.0f, 1e-3);
}

TEST_F(FramePacerClockTest, ATransferUnderWayKeepsTheGameAwakeAndItsReplyIsDrawn) {
    engine::Scene& scene = runScene();
    engine::TextLabel* status = scene.add(engine::TextLabel::make("", "fonts/arial.ttf", 30));
    engine::FramePacer pacer;
    pacer.advance(kFrame);
    pacer.pictureDrawn();

    const std::string url = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/Ranking/Quarvo_Load.php";
    engine::httpClient().post(url, "id=1", [status](engine::HttpClient*, engine::HttpResponse* reply) {
        status->setText(reply->succeeded ? "ok" : "failed");
    });
    EXPECT_TRUE(pacer.awake()) << "a reply is awaited";
    // Passes of one frame until the reply is in (bounded: a refused connection fails at once).
    for (int pass = 0; pass < 1000 && engine::httpClient().pending() > 0; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pacer.advance(kFrame);
    }
    EXPECT_EQ(status->text(), "failed");
    EXPECT_TRUE(pacer.pictureDue()) << "the reply changed the screen";
    pacer.pictureDrawn();
    pacer.advance(kFrame);
    EXPECT_FALSE(pacer.awake());
    EXPECT_FALSE(pacer.pictureDue());

    // A reply to a screen the player has left still ends its exchange in the history.
    engine::Node* sender = scene.add(engine::Node::make());
    engine::httpClient().post(url, "id=2", [](engine::HttpClient*, engine::HttpResponse*) {}, sender);
    sender->removeFromParent();
    EXPECT_TRUE(pacer.awake()) << "the dropped transfer is still under way";
    for (int pass = 0; pass < 1000 && engine::httpClient().transfersUnderWay() > 0; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pacer.advance(kFrame);
    }
    ASSERT_EQ(engine::httpClient().history().size(), 2u);
    EXPECT_FALSE(engine::httpClient().history().back().delivered);
    EXPECT_FALSE(pacer.awake());
}

}  // namespace
}  // namespace enginetest
