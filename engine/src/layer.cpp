// Layers and scenes: full-screen containers sized to the director's visible area.
#include "engine/layer.h"

#include "engine/draw_list.h"
#include "engine/runtime.h"

namespace engine {
namespace {
// Without a runtime (pure unit tests) a layer takes the nominal design size.
Size screenContentSize() { return runtimeStarted() ? director().visibleSize() : Size{640.0f, 1136.0f}; }

void fillScreen(Node& node) {
    node.setContentSize(screenContentSize());
    node.setPosition(0.0f, 0.0f);
    node.setAnchor({0.0f, 0.0f});
}
}  // namespace

bool Layer::initLayer() {
    fillScreen(*this);
    return true;
}

bool ColorLayer::initColorLayer(Color color, std::uint8_t opacity) {
    if (!initLayer()) return false;
    setColor(color);
    setOpacity(opacity);
    filled_ = true;
    notePictureChange();
    return true;
}

void ColorLayer::draw(DrawList& list, const Affine& world) const {
    if (!filled_) return;
    list.addRect(world, contentSize().width, contentSize().height, nullptr, color(), opacity());
}

std::unique_ptr<Scene> Scene::make() {
    std::unique_ptr<Scene> scene(new Scene);
    fillScreen(*scene);
    return scene;
}

}  // namespace engine
