// Touch and key delivery as the scenes rely on it: claims per finger, swallowing, the
// order of priorities, and handlers that remove listeners or nodes mid-dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "support/TestNames.h"

namespace enginetest {
namespace {
using engine::Node;
using engine::Touch;
using engine::TouchListener;

class Events : public EngineTest {
protected:
    void SetUp() override {
        // The base set-up must run first, because it starts the runtime whose director runScene()
        // uses.
        EngineTest::SetUp();
        scene_ = &runScene();
    }
    engine::EventDispatcher& events() { return engine::eventDispatcher(); }

    // A listener that writes "<name>:<phase><id>" for every call it gets.
    TouchListener recorder(const std::string& name, bool claims, bool swallow = false) {
        // The handlers capture name and claims by value, since they run long after this call has
        // returned. They all write to the fixture's one log_, so the order of entries across
        // several listeners is the order of delivery.
        TouchListener l;
        l.onBegan = [this, name, claims](const Touch& t) {
            log_.push_back(name + ":b" + std::to_string(t.id));
            return claims;
        };
        l.onMoved = [this, name](const Touch& t) { log_.push_back(name + ":m" + std::to_string(t.id)); };
        l.onEnded = [this, name](const Touch& t) { log_.push_back(name + ":e" + std::to_string(t.id)); };
        l.onCancelled = [this, name](const Touch& t) { log_.push_back(name + ":c" + std::to_string(t.id)); };
        l.swallow = swallow;
        return l;
    }

    // Not owned: the director holds the scene. A test that runs another scene has to work with the
    // new one instead of this pointer.
    engine::Scene* scene_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(Events, OnlyAClaimedTouchIsFollowedToItsEnd) {
    events().addTouchListener(recorder("claims", true), 1);
    events().addTouchListener(recorder("declines", false), 2);
    events().touchBegan(0, {1, 1});
    events().touchMoved(0, {2, 2});
    events().touchEnded(0, {3, 3});
    // Both listeners hear the beginning, in priority order. The one that returned false from
    // onBegan gets neither the move nor the end.
    EXPECT_EQ(log_, (std::vector<std::string>{"claims:b0", "declines:b0", "claims:m0", "claims:e0"}));
}

TEST_F(Events, ClaimsArePerFinger) {
    int begun = 0;
    TouchListener firstFingerOnly = recorder("board", true);
    // Replaces only onBegan; the recorder's other handlers stay and log under the same "board"
    // prefix.
    firstFingerOnly.onBegan = [&](const Touch& t) {
        log_.push_back("board:b" + std::to_string(t.id));
        // True for the first finger to arrive and false afterwards, so finger 3 is claimed and
        // finger 7 is declined by the same listener.
        return begun++ == 0;
    };
    events().addTouchListener(firstFingerOnly, 1);
    events().touchBegan(3, {1, 1});
    events().touchBegan(7, {1, 1});
    events().touchMoved(7, {2, 2});
    events().touchEnded(7, {2, 2});
    events().touchCancelled(3, {2, 2});
    // The cancel has already ended the claim on finger 3, so this late end reaches nobody and
    // leaves no entry.
    events().touchEnded(3, {2, 2});
    EXPECT_EQ(log_, (std::vector<std::string>{"board:b3", "board:b7", "board:c3"}));
}

TEST_F(Events, ListenersHearTouchesInPriorityOrder) {
    Node* back = scene_->add(Node::make(), 0);
    Node* front = scene_->add(Node::make(), 5);
    Node* hidden = scene_->add(Node::make(), 9);
    hidden->setVisible(false);
    Node* offstage = Node::make().release();  // not in the running scene
    // Takes over the released node and frees it when the test body ends, while the runtime is
    // still up.
    std::unique_ptr<Node> offstageOwner(offstage);

    // The listeners are added in a mixed order, so the expected log cannot come from the order of
    // registration. Negative fixed priorities go first, from the lowest up, then the listeners
    // bound to nodes from front (z 5) to back (z 0), then fixed priorities from 0 up. The hidden
    // node would lead its group with z 9, but it is skipped, as is the node outside the running
    // scene.
    events().addTouchListener(recorder("fixed+2", false), 2);
    events().addTouchListener(recorder("graph-back", false), back);
    events().addTouchListener(recorder("fixed-1", false), -1);
    events().addTouchListener(recorder("graph-front", false), front);
    events().addTouchListener(recorder("graph-hidden", false), hidden);
    events().addTouchListener(recorder("graph-offstage", false), offstage);
    events().addTouchListener(recorder("fixed+0", false), 0);
    events().addTouchListener(recorder("fixed-5", false), -5);
    events().touchBegan(0, {0, 0});
    EXPECT_EQ(log_, (std::vector<std::string>{"fixed-5:b0", "fixed-1:b0", "graph-front:b0", "graph-back:b0",
                                              "fixed+0:b0", "fixed+2:b0"}));
}

TEST_F(Events, ASwallowedTouchGoesNoFurther) {
    events().addTouchListener(recorder("first", true, true), 1);
    events().addTouchListener(recorder("second", true), 2);
    // Heard first because of priority 0, but it returns false: swallowing takes effect only
    // together with a claim, so the touch still goes on to "first". That one claims and swallows
    // it, and "second" hears neither its beginning nor its end.
    events().addTouchListener(recorder("declining swallower", false, true), 0);
    events().touchBegan(0, {0, 0});
    events().touchEnded(0, {0, 0});
    EXPECT_EQ(log_, (std::vector<std::string>{"declining swallower:b0", "first:b0", "first:e0"}));
}

TEST_F(Events, ADisabledDispatcherDropsInput) {
    // Counts key and text calls together, so one zero at the end covers both kinds of listener.
    int keys = 0;
    events().addTouchListener(recorder("any", true), 1);
    events().addKeyListener({[&](engine::KeyCode) { ++keys; }}, 1);
    events().addTextListener({[&](const std::string&) { ++keys; }}, 1);
    events().setEnabled(false);
    events().touchBegan(0, {0, 0});
    events().keyReleased(engine::KeyCode::Back);
    events().textEntered("a");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(keys, 0);
}

TEST_F(Events, AHandlerThatChangesSceneCutsTheDispatchShort) {
    // The scene-change rule: input off, every listener gone, then the fade.
    TouchListener changer = recorder("changer", true);
    // All of this happens while the dispatcher is still delivering the touch. The handler returns
    // true, yet no end is logged for it, because its listener is gone by then. "later" must not
    // hear even the beginning, although it was registered when the dispatch started.
    changer.onBegan = [&](const Touch&) {
        log_.push_back("changer:b0");
        events().setEnabled(false);
        events().removeAll();
        engine::director().replaceScene(engine::Scene::make(), 0.6f);
        return true;
    };
    events().addTouchListener(changer, 1);
    events().addTouchListener(recorder("later", true), 2);
    int keys = 0;
    events().addKeyListener({[&](engine::KeyCode) { ++keys; }}, scene_);
    events().touchBegan(0, {0, 0});
    events().touchEnded(0, {0, 0});
    EXPECT_EQ(log_, (std::vector<std::string>{"changer:b0"}));
    EXPECT_EQ(events().listenerCount(), 0u);
    // Runs the whole length of the fade in one call. The count stays 0 whether or not input is
    // enabled again by then, since removeAll() has dropped the key listener that was bound to the
    // old scene.
    engine::director().advance(0.6f);
    events().keyReleased(engine::KeyCode::Back);
    EXPECT_EQ(keys, 0);
}

TEST_F(Events, HandlersMayRemoveNodesAndListenersMidDispatch) {
    struct Case {
        const char* name;
        bool removeOwnNode;     // the handler's node removes itself
        bool removeOtherNode;   // ... or the node behind the next listener
        bool removeAll;         // ... or drops every listener
        std::vector<std::string> expected;
    };
    // The front node has z 2 and is heard before the back one with z 1. Removing itself costs the
    // front listener its claim, so only "back" hears the end. Removing the back node keeps that
    // listener from hearing even the beginning. After removeAll() nobody hears the end, although
    // the front handler returned true.
    const Case cases[] = {
        {"removes its own node", true, false, false, {"front:b0", "back:b0", "back:e0"}},
        {"removes the next listener's node", false, true, false, {"front:b0", "front:e0"}},
        {"removes every listener", false, false, true, {"front:b0"}},
    };
    for (const Case& c : cases) {
        auto& scene = runScene();
        log_.clear();
        // The nodes write to these flags when they are destroyed, which can be after this pass of
        // the loop. The fixture's deque keeps references to its elements valid while further flags
        // are appended.
        bool& frontGone = newFlag();
        bool& backGone = newFlag();
        Node* back = scene.add(WatchedNode::make(&backGone), 1);
        Node* front = scene.add(WatchedNode::make(&frontGone), 2);
        TouchListener frontListener = recorder("front", true);
        frontListener.onBegan = [&, front, back](const Touch&) {
            log_.push_back("front:b0");
            if (c.removeOwnNode) {
                front->removeFromParent();
                // Still alive until the dispatch returns, so its own handler may finish.
                EXPECT_FALSE(frontGone) << c.name;
            }
            if (c.removeOtherNode) back->removeFromParent();
            if (c.removeAll) events().removeAll();
            return true;
        };
        events().addTouchListener(frontListener, front);
        events().addTouchListener(recorder("back", true), back);
        events().touchBegan(0, {0, 0});
        // A removed node is freed by the time touchBegan() returns. In the case that drops every
        // listener both flags must still be false, because losing a listener does not free its
        // node.
        EXPECT_EQ(frontGone, c.removeOwnNode) << c.name;
        EXPECT_EQ(backGone, c.removeOtherNode) << c.name;
        events().touchMoved(0, {0, 0});
        // Moves are taken out of the log, so the expected lists need to name only beginnings and
        // ends.
        log_.erase(std::remove(log_.begin(), log_.end(), "front:m0"), log_.end());
        log_.erase(std::remove(log_.begin(), log_.end(), "back:m0"), log_.end());
        events().touchEnded(0, {0, 0});
        EXPECT_EQ(log_, c.expected) << c.name;
        // Clears what this case left registered before the next one starts: the handlers refer to
        // variables of this pass and would otherwise hear the next touch.
        events().removeAll();
        engine::director().runWithScene(engine::Scene::make());
    }
}

TEST_F(Events, AFreedOwnerTakesItsListenersWithIt) {
    auto owner = Node::make();
    // The owner given as third argument ties a fixed-priority listener to a node's life without
    // changing its priority. The key and text listeners below are bound to the same node directly,
    // so three of the four go when it is freed.
    events().addTouchListener(recorder("owned", true), 1, owner.get());
    events().addKeyListener({[](engine::KeyCode) {}}, owner.get());
    events().addTextListener({[](const std::string&) {}}, owner.get());
    events().addTouchListener(recorder("free", true), 1);
    EXPECT_EQ(events().listenerCount(), 4u);
    owner.reset();
    EXPECT_EQ(events().listenerCount(), 1u);
    events().touchBegan(0, {0, 0});
    EXPECT_EQ(log_, (std::vector<std::string>{"free:b0"}));
}

TEST_F(Events, KeyListenersOfTheRunningSceneHearTheBackKey) {
    std::vector<std::string> heard;
    Node* layer = scene_->add(Node::make());
    auto offstage = Node::make();
    events().addKeyListener({[&](engine::KeyCode k) { heard.push_back(k == engine::KeyCode::Back ? "layer back" : "layer other"); }},
                            layer);
    events().addKeyListener({[&](engine::KeyCode) { heard.push_back("offstage"); }}, offstage.get());
    events().addKeyListener({[&](engine::KeyCode) { heard.push_back("fixed"); }}, 1);
    events().keyReleased(engine::KeyCode::Back);
    events().keyReleased(engine::KeyCode::Other);
    // Each key goes through the whole round before the next one: first the layer in the running
    // scene, then the fixed listener with priority 1. The node outside the scene hears neither
    // key.
    EXPECT_EQ(heard, (std::vector<std::string>{"layer back", "fixed", "layer other", "fixed"}));
}

TEST_F(Events, TextListenersOfTheRunningSceneHearWhatWasTyped) {
    std::vector<std::string> heard;
    Node* layer = scene_->add(Node::make());
    auto offstage = Node::make();
    events().addTextListener({[&](const std::string& t) { heard.push_back("layer " + t); }}, layer);
    events().addTextListener({[&](const std::string& t) { heard.push_back("offstage " + t); }}, offstage.get());
    events().addTextListener({[&](const std::string& t) { heard.push_back("fixed " + t); }}, 1);
    events().addKeyListener({[&](engine::KeyCode k) { heard.push_back("key " + engine::keyName(k)); }}, 1);
    events().textEntered("Kim#1");
    events().textEntered("");  // nothing typed: nobody hears it
    events().keyReleased(engine::KeyCode::Digit1);
    // The text arrives in one piece, and its digit 1 does not reach the key listener. The single
    // "key 1" comes from the keyReleased() call alone.
    EXPECT_EQ(heard, (std::vector<std::string>{"layer Kim#1", "fixed Kim#1", "key 1"}));
}

// A scene-graph listener alone in the dispatcher (a game scene's one layer) hears keys
// and touches exactly while the running scene draws its node.
struct LoneListenerCase {
    // Also becomes the name of the generated test, so it has to be different for each case.
    std::string name;
    bool ownerHidden;
    bool parentHidden;
    bool inRunningScene;
    bool heard;
};

class LoneSceneListener : public Events, public ::testing::WithParamInterface<LoneListenerCase> {};

TEST_P(LoneSceneListener, HearsOnlyWhileItsNodeIsDrawn) {
    const LoneListenerCase& c = GetParam();
    auto offstage = Node::make();
    // Without a place in the running scene the parent is the detached node, so the owner below it
    // has a parent and visible flags but no scene that draws it.
    Node* parent = c.inRunningScene ? scene_->add(Node::make()) : offstage.get();
    Node* owner = parent->add(Node::make(), 3);
    parent->setVisible(!c.parentHidden);
    // The owner's own flag stays true in the "under a hidden parent" case, so that case passes
    // only if the dispatcher takes the ancestors' visibility into account.
    owner->setVisible(!c.ownerHidden);
    int keys = 0;
    events().addKeyListener({[&](engine::KeyCode) { ++keys; }}, owner);
    events().addTouchListener(recorder("lone", true), owner);
    events().keyReleased(engine::KeyCode::Space);
    events().touchBegan(0, {1, 1});
    events().touchEnded(0, {1, 1});
    EXPECT_EQ(keys, c.heard ? 1 : 0);
    // Either the whole touch is heard, beginning and end, or nothing of it.
    EXPECT_EQ(log_, c.heard ? (std::vector<std::string>{"lone:b0", "lone:e0"}) : std::vector<std::string>{});
}

// Test names may hold only letters, digits and underscores, so the spaced case names go through
// caseName() first.
INSTANTIATE_TEST_SUITE_P(
    Owners, LoneSceneListener,
    ::testing::Values(LoneListenerCase{"drawn in the running scene", false, false, true, true},
                      LoneListenerCase{"hidden itself", true, false, true, false},
                      LoneListenerCase{"under a hidden parent", false, true, true, false},
                      LoneListenerCase{"in no running scene", false, false, false, false}),
    [](const auto& info) { return caseName(info.param.name); });

// A plain TEST without the fixture: the name functions are called with no runtime started.
TEST(KeyNames, EveryKeyHasOneNameThatLeadsBack) {
    const std::vector<std::pair<engine::KeyCode, const char*>> named = {
        {engine::KeyCode::Back, "back"},       {engine::KeyCode::Return, "return"},
        {engine::KeyCode::Backspace, "backspace"}, {engine::KeyCode::Space, "space"},
        {engine::KeyCode::Digit0, "0"},        {engine::KeyCode::Digit9, "9"},
        {engine::KeyCode::A, "a"},             {engine::KeyCode::U, "u"},
        {engine::KeyCode::Z, "z"},
    };
    for (const auto& [key, name] : named) {
        EXPECT_EQ(engine::keyName(key), name);
        EXPECT_EQ(engine::keyNamed(name), key) << name;
    }
    // Names match exactly and in lower case: "A" is unknown although "a" is a key, and "enter" is
    // no second name for "return". An unknown name gives an empty result, not KeyCode::Other.
    for (const char* unknown : {"", "A", "enter", "10", "ab", "F1", " "})
        EXPECT_FALSE(engine::keyNamed(unknown).has_value()) << "'" << unknown << "'";
    // Unlike keyNamed(), this lookup takes a capital letter, and a character without a key of its
    // own gives Other.
    EXPECT_EQ(engine::keyForCharacter('R'), engine::KeyCode::R);
    EXPECT_EQ(engine::keyForCharacter('7'), engine::KeyCode::Digit7);
    EXPECT_EQ(engine::keyForCharacter('#'), engine::KeyCode::Other);
}

}  // namespace
}  // namespace enginetest
