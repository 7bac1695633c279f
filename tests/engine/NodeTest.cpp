// The scene graph's geometry and ownership: bounding boxes under anchor, scale and
// rotation, world transforms through scaled parents, drawing order and creation.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"

namespace enginetest {
namespace {
using engine::Node;
using engine::Point;
using engine::Rect;
using engine::Size;

// Cases fill this struct by position, so moving a field would shift the numbers in the tables
// without a compile error. Rotation is in degrees, and expected is the box in the parent's
// coordinates.
struct BoxCase {
    const char* name;
    Size size;
    Point anchor;
    float scaleX, scaleY, rotation;
    Point position;
    Rect expected;
};

// The tolerance absorbs float rounding from the rotation and the four-decimal expected values such
// as 70.7107. EXPECT rather than ASSERT lets one failure report every side that is off.
void expectRect(const Rect& actual, const Rect& expected, const char* name) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << name;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << name;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << name;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << name;
}

TEST(NodeGeometry, BoundingBoxFollowsAnchorScaleRotationAndPosition) {
    // For the quarter turn, a 100 × 50 node centred on (100, 100) becomes 50 wide and 100 high, so
    // its corner is (100 - 25, 100 - 50) = (75, 50). Mirroring moves the corner to x = -100 while
    // the width stays positive, and an empty node collapses onto its position whatever its scale
    // or rotation.
    const BoxCase cases[] = {
        {"bottom-left anchor", {100, 50}, {0, 0}, 1, 1, 0, {10, 20}, {10, 20, 100, 50}},
        {"centred anchor", {100, 50}, {0.5f, 0.5f}, 1, 1, 0, {100, 100}, {50, 75, 100, 50}},
        {"uniform scale about the anchor", {100, 50}, {0.5f, 0.5f}, 2, 2, 0, {100, 100}, {0, 50, 200, 100}},
        {"scale x and y apart", {100, 50}, {0, 0}, 2, 0.5f, 0, {0, 0}, {0, 0, 200, 25}},
        {"quarter turn swaps the sides", {100, 50}, {0.5f, 0.5f}, 1, 1, 90, {100, 100}, {75, 50, 50, 100}},
        {"eighth turn widens to the diagonal", {100, 100}, {0.5f, 0.5f}, 1, 1, 45, {0, 0},
         {-70.7107f, -70.7107f, 141.4214f, 141.4214f}},
        {"mirrored by a negative scale", {100, 50}, {0, 0}, -1, 1, 0, {0, 0}, {-100, 0, 100, 50}},
        {"top-right anchor", {30, 30}, {1, 1}, 1, 1, 0, {30, 30}, {0, 0, 30, 30}},
        {"empty content", {0, 0}, {0.5f, 0.5f}, 3, 3, 30, {5, 6}, {5, 6, 0, 0}},
    };
    for (const BoxCase& c : cases) {
        auto node = Node::make();
        node->setContentSize(c.size);
        node->setAnchor(c.anchor);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        node->setPosition(c.position);
        expectRect(node->boundingBox(), c.expected, c.name);
    }
}

TEST(NodeGeometry, PositiveRotationTurnsClockwiseOnScreen) {
    auto parent = Node::make();
    parent->setRotation(90);
    // A point to the right of the pivot ends up below it (y points up).
    const Point p = parent->localTransform().apply({10, 0});
    // Only the sign of y tells the directions apart: a counterclockwise turn would give (0, 10).
    EXPECT_NEAR(p.x, 0.0f, 1e-4);
    EXPECT_NEAR(p.y, -10.0f, 1e-4);
}

TEST(NodeGeometry, ChildLivesInItsParentsUnscaledCoordinates) {
    struct Case {
        const char* name;
        float parentScale, parentRotation;
        Point parentAnchor;
        Rect expectedWorld;
    };
    // Parent 50 × 50 at (100, 100); child 10 × 10 at (10, 10) from the parent's bottom-left.
    const Case cases[] = {
        {"plain parent", 1, 0, {0, 0}, {110, 110, 10, 10}},
        {"scaled parent", 2, 0, {0, 0}, {120, 120, 20, 20}},
        {"parent anchored in the middle", 1, 0, {0.5f, 0.5f}, {85, 85, 10, 10}},
        {"parent turned half round", 1, 180, {0, 0}, {80, 80, 10, 10}},
    };
    for (const Case& c : cases) {
        auto parent = Node::make();
        parent->setContentSize({50, 50});
        parent->setPosition(100, 100);
        parent->setAnchor(c.parentAnchor);
        parent->setScale(c.parentScale);
        parent->setRotation(c.parentRotation);
        Node* child = parent->add(Node::make());
        child->setContentSize({10, 10});
        child->setPosition(10, 10);
        // The rectangle passed in is the child's local one, starting at zero. Passing its bounding
        // box would count the child's position twice.
        expectRect(engine::transformRect(child->worldTransform(), {0, 0, 10, 10}), c.expectedWorld, c.name);
        // The child's own box stays in the parent's coordinates, untouched by its transform.
        expectRect(child->boundingBox(), {10, 10, 10, 10}, c.name);
    }
}

TEST(NodeGeometry, BoxEdgesCountAsInside) {
    auto node = Node::make();
    node->setContentSize({100, 100});
    node->setAnchor({0.5f, 0.5f});
    node->setPosition(484, 484);
    // The box runs from 484 - 50 = 434 to 484 + 50 = 534 on both axes, whole numbers that a float
    // holds exactly, so the edge probes need no tolerance.
    const Rect box = node->boundingBox();
    const struct {
        Point p;
        bool inside;
    } probes[] = {{{434, 434}, true}, {{534, 534}, true}, {{434, 500}, true}, {{433.9f, 500}, false},
                  {{500, 534.1f}, false}};
    for (const auto& probe : probes) EXPECT_EQ(box.contains(probe.p), probe.inside) << probe.p.x << "," << probe.p.y;
}

TEST(NodeTree, ChildrenSortByZOrderThenByArrival) {
    auto parent = Node::make();
    const int zOrders[] = {1, 0, -1, 0, 1, -1};
    std::vector<Node*> added;
    for (int i = 0; i < 6; ++i) {
        Node* child = parent->add(Node::make(), zOrders[i]);
        // The tag records arrival order, so the expected lists show both the z grouping and the
        // order within each group.
        child->setTag(i);
        added.push_back(child);
    }
    std::vector<int> tags;
    for (Node* child : parent->sortedChildren()) tags.push_back(child->tag());
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 1, 3, 0, 4}));

    // A later z change moves the node but keeps its place among equals.
    added[3]->setZOrder(-1);
    // Node 3 joins 2 and 5 at z -1 and lands between them by arrival, not behind them as the
    // latest to change.
    tags.clear();
    for (Node* child : parent->sortedChildren()) tags.push_back(child->tag());
    EXPECT_EQ(tags, (std::vector<int>{2, 3, 5, 1, 0, 4}));
}

class NodeOwnership : public EngineTest {};

TEST_F(NodeOwnership, RemovingANodeFreesItsChildrenAndActions) {
    engine::Scene& scene = runScene();
    bool& parentGone = newFlag();
    bool& childGone = newFlag();
    auto* parent = scene.add(WatchedNode::make(&parentGone));
    auto* child = parent->add(WatchedNode::make(&childGone));
    child->run(engine::moveBy(1.0f, {10, 0}));
    parent->run(engine::repeatForever(engine::delay(0.1f)));
    // Counting both actions first gives the later zero its meaning: it can't pass merely because
    // nothing ever ran.
    ASSERT_EQ(engine::director().actions().totalCount(), 2u);

    // Both raw pointers dangle after this call, so the checks below read only the flags, the scene
    // and the director.
    parent->removeFromParent();
    EXPECT_TRUE(parentGone);
    EXPECT_TRUE(childGone);
    EXPECT_TRUE(scene.children().empty());
    EXPECT_EQ(engine::director().actions().totalCount(), 0u);
    frames(3);
}

struct FailingLayer : engine::Layer {
    // The flag is static because it must be readable after the object is gone; each test that uses
    // it has to reset it first.
    static inline bool destroyed = false;
    ~FailingLayer() override { destroyed = true; }
    // Initialisation really runs before the forced failure, so creation has to dispose of a layer
    // that is already set up.
    bool setUp() override { return initLayer() && false; }
};

struct PlainLayer : engine::Layer {};

TEST_F(NodeOwnership, CreationYieldsNothingWhenSetUpFails) {
    FailingLayer::destroyed = false;
    EXPECT_EQ(engine::create<FailingLayer>(), nullptr);
    EXPECT_TRUE(FailingLayer::destroyed);

    // The screen size is set before creation because the layer's size follows from it: 640 wide
    // gives 640 × 1920 / 1080 = 1137.8, expected as 1138.
    engine::director().setScreenSize({1080, 1920});
    auto layer = engine::create<PlainLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->contentSize(), (Size{640, 1138}));
    EXPECT_EQ(layer->anchor(), (Point{0, 0}));
}

}  // namespace
}  // namespace enginetest
