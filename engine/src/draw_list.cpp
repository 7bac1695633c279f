// Flattening the scene graph into the quads of one frame.
#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/layer.h"
#include "engine/node.h"

namespace engine {
namespace {
// Children behind the parent, the parent itself, then the children in front.
void drawTree(const Node& node, const Affine& world, DrawList& list) {
    if (!node.visible()) return;
    const std::vector<Node*> children = node.sortedChildren();
    auto split = std::find_if(children.begin(), children.end(), [](const Node* c) { return c->zOrder() >= 0; });
    for (auto it = children.begin(); it != split; ++it) drawTree(**it, (*it)->localTransform().then(world), list);
    node.draw(list, world);
    for (auto it = split; it != children.end(); ++it) drawTree(**it, (*it)->localTransform().then(world), list);
}
// The pictures a scene draws, for the frames before it shows: its quads go at the end of
// the list, which keeps its room from frame to frame, and are taken off again.
void noteComingPictures(const Scene& scene, DrawList& list) {
    const std::size_t shown = list.quads().size();
    buildDrawList(scene, list);
    for (std::size_t i = shown; i < list.quads().size(); ++i) {
        const DrawQuad& quad = list.quads()[i];
        if (quad.bitmap && quad.alpha > 0) list.addComing(quad.bitmap);
    }
    list.dropQuadsFrom(shown);
}
}  // namespace

void DrawList::addComing(const Bitmap* bitmap) {
    if (std::find(coming_.begin(), coming_.end(), bitmap) == coming_.end()) coming_.push_back(bitmap);
}

void DrawList::addRect(const Affine& world, float width, float height, const Bitmap* bitmap, Color tint,
                       std::uint8_t alpha) {
    DrawQuad quad;
    quad.corners[0] = world.apply({0.0f, 0.0f});
    quad.corners[1] = world.apply({width, 0.0f});
    quad.corners[2] = world.apply({width, height});
    quad.corners[3] = world.apply({0.0f, height});
    quad.bitmap = bitmap;
    quad.tint = tint;
    quad.alpha = alpha;
    add(quad);
}

void buildDrawList(const Node& root, DrawList& list) { drawTree(root, root.worldTransform(), list); }

void buildFrame(const Director& director, DrawList& list) {
    list.clear();
    const Scene* scene = director.showingOutgoing() ? director.outgoingScene() : director.runningScene();
    if (scene) buildDrawList(*scene, list);
    if (!director.transitioning()) return;
    if (director.showingOutgoing() && director.runningScene()) noteComingPictures(*director.runningScene(), list);
    const Size screen = director.visibleSize();
    const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(director.fadeDarkness(), 0.0f, 1.0f) * 255.0f));
    list.addRect(Affine{}, screen.width, screen.height, nullptr, kBlack, alpha);
}

}  // namespace engine
