// Timed actions as the board uses them: exact landing values, zero-duration steps that
// cost no frame, call-backs in the right frame, and call-backs that tear things down.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EngineFixture.h"

namespace enginetest {
namespace {
using engine::ActionPtr;
using engine::Node;
using engine::Point;

class Actions : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = &runScene();
        node_ = scene_->add(Node::make());
    }
    // Both pointers are borrowed: the running scene owns the node, so neither may be used once
    // that scene has been replaced.
    engine::Scene* scene_ = nullptr;
    Node* node_ = nullptr;
};

TEST_F(Actions, EveryActionEndsExactlyOnItsTarget) {
    struct Case {
        const char* name;
        // A factory and not a finished action, so each case builds its action only when the loop
        // is about to run it.
        std::function<ActionPtr()> make;
        int frames;
        std::function<bool(const Node&)> landed;
    };
    // Frames are a sixtieth of a second, so the frame counts are duration times 60: 0.35 s gives
    // 21, 0.25 s gives 15 and 0.1 s gives 6. The landing checks use == on purpose, because a value
    // that is merely close would leave blocks slightly off their places.
    const Case cases[] = {
        {"move to", [] { return engine::moveTo(0.35f, {484.0f, 212.0f}); }, 21,
         [](const Node& n) { return n.position() == Point{484.0f, 212.0f}; }},
        {"move by", [] { return engine::moveBy(0.25f, {-291.4f, 10.0f}); }, 15,
         [](const Node& n) { return n.position() == Point{775.4f - 291.4f, 300.0f + 10.0f}; }},
        {"jump to", [] { return engine::jumpTo(0.4f, {120.0f, 654.0f}, 80.0f, 1); }, 24,
         [](const Node& n) { return n.position() == Point{120.0f, 654.0f}; }},
        {"uniform scale", [] { return engine::scaleTo(0.1f, 0.3f); }, 6,
         [](const Node& n) { return n.scaleX() == 0.3f && n.scaleY() == 0.3f; }},
        {"scale x and y", [] { return engine::scaleTo(0.1f, 1.7f, 0.9f); }, 6,
         [](const Node& n) { return n.scaleX() == 1.7f && n.scaleY() == 0.9f; }},
        {"fade to", [] { return engine::fadeTo(0.3f, 77); }, 18, [](const Node& n) { return n.opacity() == 77; }},
        {"fade out", [] { return engine::fadeOut(0.2f); }, 12, [](const Node& n) { return n.opacity() == 0; }},
    };
    for (const Case& c : cases) {
        // All cases share one node, so the start values are set again each time. The relative move
        // depends on them, and the check for an early landing would fail if the node already stood
        // on its target.
        node_->setPosition(775.4f, 300.0f);
        node_->setScale(1.0f);
        node_->setOpacity(255);
        node_->run(c.make());
        frames(c.frames - 1);
        EXPECT_FALSE(c.landed(*node_)) << c.name << " landed a frame early";
        // The action counts as running up to its last frame and must be gone in the very frame it
        // lands, with no extra frame to clean up.
        EXPECT_EQ(node_->runningActionCount(), 1u) << c.name;
        frames(1);
        EXPECT_TRUE(c.landed(*node_)) << c.name;
        EXPECT_EQ(node_->runningActionCount(), 0u) << c.name;
    }
}

TEST_F(Actions, AMoveFromAFractionLandsOnTheWholeUnit) {
    node_->setPosition(775.4f, 775.4f);
    // 0.55 / 1.5 is about 0.367 s, or 22 frames, so 40 frames run well past the end. Adding up
    // fractions of the way from 775.4 could miss 484 by a rounding error; the exact comparison
    // catches that.
    node_->run(engine::moveTo(0.55f / 1.5f, {484.0f, 484.0f}));
    frames(40);
    EXPECT_EQ(node_->position().x, 484.0f);
    EXPECT_EQ(node_->position().y, 484.0f);
}

TEST_F(Actions, JumpRisesByItsHeightMidHop) {
    node_->setPosition(0.0f, 100.0f);
    // Two hops in 60 frames take 30 frames each. The peaks come at frames 15 and 45, where y is
    // 100 + 50 = 150, and the node touches down at frame 30. Meanwhile x moves evenly: 200 * 15 /
    // 60 = 50 at the first sample.
    node_->run(engine::jumpTo(1.0f, {200.0f, 100.0f}, 50.0f, 2));
    const struct {
        int frame;
        Point expected;
    } samples[] = {{15, {50.0f, 150.0f}}, {30, {100.0f, 100.0f}}, {45, {150.0f, 150.0f}}};
    int done = 0;
    for (const auto& s : samples) {
        // The sample frames count from the start of the jump, so only the difference from the last
        // sample is stepped: 15 each time.
        frames(s.frame - done);
        done = s.frame;
        EXPECT_NEAR(node_->position().x, s.expected.x, 0.01f) << s.frame;
        EXPECT_NEAR(node_->position().y, s.expected.y, 0.01f) << s.frame;
    }
}

TEST_F(Actions, JumpThenInstantScaleThenCallBackFinishTogether) {
    int calls = 0;
    float scaleSeenByCallBack = 0.0f;
    node_->setPosition(100.0f, 100.0f);
    // The jump takes 30 frames. In the 30th it lands, the zero-duration scale is applied and the
    // call-back runs, so the call-back already sees scale 0. A frame spent on the scale would show
    // the landed node at full size for a moment.
    node_->run(engine::sequence(engine::jumpTo(0.5f, {300.0f, 484.0f}, 60.0f, 1), engine::scaleTo(0.0f, 0.0f),
                                engine::callBack([&] {
                                    ++calls;
                                    scaleSeenByCallBack = node_->scale();
                                })));
    frames(29);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node_->scale(), 1.0f);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scaleSeenByCallBack, 0.0f);
    EXPECT_EQ(node_->position(), (Point{300.0f, 484.0f}));
    // Further frames must not run the call-back of a finished sequence again.
    frames(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(Actions, ARunOfInstantStepsTakesNoFrame) {
    std::vector<int> order;
    // The numbers pushed record both order and argument: 1 comes from the plain call-back, 2 from
    // the one given the right node, and -2 would betray a wrong node.
    node_->run(engine::sequence(engine::moveTo(0.0f, {5.0f, 6.0f}), engine::callBack([&] { order.push_back(1); }),
                                engine::delay(0.0f), engine::scaleTo(0.0f, 2.0f),
                                engine::callBackWithNode([&](Node* n) { order.push_back(n == node_ ? 2 : -2); })));
    // Started actions wait for the next frame step.
    EXPECT_TRUE(order.empty());
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(node_->position(), (Point{5.0f, 6.0f}));
    EXPECT_EQ(node_->scale(), 2.0f);
    EXPECT_EQ(node_->runningActionCount(), 0u);
}

TEST_F(Actions, LeftoverTimeCarriesIntoTheNextStep) {
    node_->setPosition(0.0f, 0.0f);
    node_->run(engine::sequence(engine::delay(0.25f), engine::moveBy(0.5f, {100.0f, 0.0f})));
    // One step of 0.5 s covers the whole delay and leaves 0.25 s over. That is half of the 0.5 s
    // move, hence x = 50; if the remainder were dropped, the node would still be at 0.
    engine::director().step(0.5f);
    EXPECT_NEAR(node_->position().x, 50.0f, 1e-3);
}

TEST_F(Actions, SpawnEndsWithItsLongestPart) {
    int calls = 0;
    node_->setOpacity(0);
    node_->run(engine::sequence(engine::spawn(engine::moveTo(0.2f, {10.0f, 10.0f}), engine::fadeIn(0.5f)),
                                engine::callBack([&] { ++calls; })));
    // After 12 frames (0.2 s) the move is done while the fade is only 12/30 of the way. 17 more
    // make 29, one short of the fade's 30, so the call-back behind the spawn must still wait.
    frames(12);
    EXPECT_EQ(node_->position(), (Point{10.0f, 10.0f}));
    EXPECT_LT(node_->opacity(), 255);
    frames(17);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node_->opacity(), 255);
}

TEST_F(Actions, RepeatForeverRestartsFromWhereTheLastCycleEnded) {
    node_->setPosition(0.0f, 0.0f);
    node_->run(engine::repeatForever(engine::moveBy(0.25f, {10.0f, 0.0f})));
    // Each step is exactly one cycle long, and a relative move starts from where the node now
    // stands, so four cycles add up to 40 instead of jumping back to 0.
    for (int cycle = 0; cycle < 4; ++cycle) engine::director().step(0.25f);
    EXPECT_EQ(node_->position().x, 40.0f);
    // An endless action is left out of finiteCount but included in totalCount, so code that waits
    // for finite actions to end is not held up by it.
    EXPECT_EQ(engine::director().actions().finiteCount(), 0u);
    EXPECT_EQ(engine::director().actions().totalCount(), 1u);
}

// What a call-back does to the world while the scheduler is stepping.
TEST_F(Actions, CallBacksMayTearDownWhatIsBeingStepped) {
    struct Case {
        const char* name;
        // Called from inside the sequence of self while other has an action of its own running, so
        // both nodes are in the scheduler's hands when it acts.
        std::function<void(Node* self, Node* other)> act;
        bool selfGone;
        bool otherGone;
        bool selfKeepsGoing;  // the rest of the sequence still runs
    };
    const Case cases[] = {
        {"removes its own node", [](Node* self, Node*) { self->removeFromParent(); }, true, false, false},
        {"stops its own actions", [](Node* self, Node*) { self->stopAllActions(); }, false, false, false},
        {"removes another node", [](Node*, Node* other) { other->removeFromParent(); }, false, true, true},
        {"removes the whole scene's content",
         [](Node* self, Node*) {
             // The parent is fetched before the loop because the loop removes self too, after
             // which self must not be touched.
             Node* scene = self->parent();
             while (!scene->children().empty()) scene->removeChild(scene->children().front().get());
         },
         true, true, false},
        {"replaces the scene", [](Node*, Node*) { engine::director().replaceScene(engine::Scene::make(), 0.0f); },
         true, true, false},
    };
    for (const Case& c : cases) {
        auto& scene = runScene();
        // The flags outlive the nodes that report to them. After the call-back self and other may
        // be dangling, so the checks read only the flags and the counter.
        bool& selfGone = newFlag();
        bool& otherGone = newFlag();
        int after = 0;
        Node* self = scene.add(WatchedNode::make(&selfGone));
        Node* other = scene.add(WatchedNode::make(&otherGone));
        other->run(engine::moveBy(1.0f, {1.0f, 0.0f}));
        // The delay uses up six frames, and both call-backs fall due in the sixth. The second one
        // counts only if the sequence survived the first, and the move after it gives a surviving
        // sequence more work to do in later frames.
        self->run(engine::sequence(engine::delay(0.1f),
                                   engine::callBackWithNode([&](Node* n) { c.act(n, other); }),
                                   engine::callBack([&] { ++after; }), engine::moveBy(0.1f, {1.0f, 1.0f})));
        frames(6);
        EXPECT_EQ(selfGone, c.selfGone) << c.name;
        EXPECT_EQ(otherGone, c.otherGone) << c.name;
        EXPECT_EQ(after, c.selfKeepsGoing ? 1 : 0) << c.name;
        // These frames would expose a sequence that was only held back for a frame and then
        // carried on after its node was stopped or freed.
        frames(10);
        EXPECT_EQ(after, c.selfKeepsGoing ? 1 : 0) << c.name;
        // Free what is left while the flags it writes to still exist.
        engine::director().runWithScene(engine::Scene::make());
    }
}

TEST_F(Actions, AnActionStartedByACallBackWaitsForTheNextFrame) {
    Node* other = scene_->add(Node::make());
    other->setPosition(0.0f, 0.0f);
    // Even a zero-duration move started during a step is not run in that same step: frame 1 runs
    // the call-back and leaves the other node at 0, frame 2 moves it to 9.
    node_->run(engine::callBack([&] { other->run(engine::moveTo(0.0f, {9.0f, 9.0f})); }));
    frames(1);
    EXPECT_EQ(other->position(), (Point{0.0f, 0.0f}));
    frames(1);
    EXPECT_EQ(other->position(), (Point{9.0f, 9.0f}));
}

TEST_F(Actions, ACallBackMayRestartItsOwnNode) {
    int calls = 0;
    node_->setPosition(0.0f, 0.0f);
    node_->run(engine::sequence(engine::moveBy(0.1f, {10.0f, 0.0f}), engine::callBackWithNode([&](Node* n) {
                                    ++calls;
                                    // Stopping comes before starting, since the other order would
                                    // stop the new move as well. The stop also ends the sequence
                                    // this call-back belongs to, so a single action is left
                                    // running afterwards.
                                    n->stopAllActions();
                                    n->run(engine::moveTo(0.1f, {0.0f, 50.0f}));
                                })));
    frames(6);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node_->runningActionCount(), 1u);
    frames(6);
    EXPECT_EQ(node_->position(), (Point{0.0f, 50.0f}));
    EXPECT_EQ(node_->runningActionCount(), 0u);
}

}  // namespace
}  // namespace enginetest
