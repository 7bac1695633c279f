// What a frame shows: quads in z-order with ties and negative z, hidden subtrees left
// out, and the black overlay of a scene fade.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"

namespace enginetest {
namespace {
using engine::Color;
using engine::DrawList;
using engine::Node;

// A node whose own drawing is one solid quad tinted with an id in the red channel.
class Marker : public Node {
public:
    explicit Marker(std::uint8_t id) : id_(id) {}
    static std::unique_ptr<Marker> make(std::uint8_t id) { return std::unique_ptr<Marker>(new Marker(id)); }
    // The rectangle is a fixed 10 by 10 whatever the node's content size, so the corners in the
    // list show the world transform alone.
    void draw(DrawList& list, const engine::Affine& world) const override {
        list.addRect(world, 10, 10, nullptr, Color{id_, 0, 0}, 255);
    }

private:
    std::uint8_t id_;
};

// Reads the ids back from the red channel in list order, which is the drawing order. A plain Node
// adds no quad and so leaves no entry.
std::vector<int> drawnIds(const DrawList& list) {
    std::vector<int> ids;
    for (const auto& q : list.quads()) ids.push_back(q.tint.r);
    return ids;
}

class Drawing : public EngineTest {};

TEST_F(Drawing, NodesDrawInZOrderWithNegativeZBehindTheParent) {
    auto root = Marker::make(1);
    auto* parent = root->add(Marker::make(2), 0);
    parent->add(Marker::make(3), 1);
    parent->add(Marker::make(4), -1);
    parent->add(Marker::make(5), 0);
    parent->add(Marker::make(6), -1);
    parent->add(Marker::make(7), 0);
    root->add(Marker::make(8), -2);
    auto* hidden = root->add(Marker::make(9), 3);
    hidden->add(Marker::make(10));
    hidden->setVisible(false);

    DrawList list;
    engine::buildDrawList(*root, list);
    // Below 1, the child with negative z comes first, then 1 itself, then the others. The same
    // rule holds inside 2: 4 and 6 (both -1, in the order added), 2, then 5 and 7 (both 0), then
    // 3. Node 10 is visible itself but absent because its parent 9 is hidden.
    EXPECT_EQ(drawnIds(list), (std::vector<int>{8, 1, 4, 6, 2, 5, 7, 3}));
}

TEST_F(Drawing, QuadsCarryTheFullTransform) {
    auto root = Node::make();
    root->setPosition(100, 200);
    root->setScale(2);
    auto* child = root->add(Marker::make(1));
    child->setPosition(5, 5);
    child->setRotation(90);
    DrawList list;
    engine::buildDrawList(*root, list);
    ASSERT_EQ(list.quads().size(), 1u);
    // The origin lands at 100 + 2 * 5 = 110 and 200 + 2 * 5 = 210, and the side of 10 becomes 20.
    // Rotation by 90 turns the local x axis towards negative y, so the second corner is (110,
    // 190).
    const engine::Point expected[4] = {{110, 210}, {110, 190}, {130, 190}, {130, 210}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(list.quads()[0].corners[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(list.quads()[0].corners[i].y, expected[i].y, 1e-3) << i;
    }
}

TEST_F(Drawing, ImagesAndColourLayersDrawTheirOwnQuads) {
    auto& scene = runScene();
    auto* fill = scene.add(std::unique_ptr<engine::ColorLayer>(new engine::ColorLayer()));
    fill->initColorLayer({10, 20, 30}, 128);
    auto* image = scene.add(engine::ImageNode::make("square40x20.png"));
    image->setColor({255, 0, 0});
    image->setOpacity(90);
    image->setPosition(100, 100);

    DrawList list;
    engine::buildDrawList(scene, list);
    ASSERT_EQ(list.quads().size(), 2u);
    const auto& layerQuad = list.quads()[0];
    EXPECT_EQ(layerQuad.bitmap, nullptr);
    EXPECT_EQ(layerQuad.tint, (Color{10, 20, 30}));
    EXPECT_EQ(layerQuad.alpha, 128);
    EXPECT_EQ(layerQuad.corners[2], (engine::Point{640, 1136}));
    const auto& imageQuad = list.quads()[1];
    EXPECT_EQ(imageQuad.bitmap, image->bitmap());
    EXPECT_EQ(imageQuad.tint, (Color{255, 0, 0}));
    EXPECT_EQ(imageQuad.alpha, 90);
    // The 40 by 20 picture is centred on its position: 100 - 20 = 80 and 100 - 10 = 90 here, 120
    // and 110 at the opposite corner.
    EXPECT_EQ(imageQuad.corners[0], (engine::Point{80, 90}));
    EXPECT_EQ(imageQuad.corners[2], (engine::Point{120, 110}));
}

TEST_F(Drawing, AFadeShowsTheOldSceneThenTheNewUnderBlack) {
    auto oldScene = engine::Scene::make();
    oldScene->add(Marker::make(1));
    engine::director().runWithScene(std::move(oldScene));
    auto newScene = engine::Scene::make();
    newScene->add(Marker::make(2));
    engine::director().replaceScene(std::move(newScene), 0.6f);

    // The frame counts add up from sample to sample. The 0.6 s fade takes 36 frames, 18 for each
    // half: after 9 the old scene is half covered (about 128), after 18 the new scene is in place
    // under full black, after 27 it is half uncovered, and after 36 the overlay is gone, which -1
    // stands for.
    const struct {
        int frames;
        int shownId;
        int overlayAlpha;
    } samples[] = {{9, 1, 128}, {9, 2, 255}, {9, 2, 128}, {9, 2, -1}};
    for (const auto& s : samples) {
        frames(s.frames);
        DrawList list;
        engine::buildFrame(engine::director(), list);
        ASSERT_FALSE(list.quads().empty());
        EXPECT_EQ(list.quads()[0].tint.r, s.shownId);
        if (s.overlayAlpha < 0) {
            EXPECT_EQ(list.quads().size(), 1u);
            continue;
        }
        ASSERT_EQ(list.quads().size(), 2u);
        EXPECT_EQ(list.quads()[1].tint, engine::kBlack);
        EXPECT_EQ(list.quads()[1].bitmap, nullptr);
        EXPECT_NEAR(list.quads()[1].alpha, s.overlayAlpha, 1);
    }
}

}  // namespace
}  // namespace enginetest
