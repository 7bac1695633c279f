#include "game/SceneChange.h"

#include "engine/engine.h"

void changeScene(const std::function<std::unique_ptr<engine::Scene>()>& makeTarget, float fadeSeconds) {
    auto& events = engine::eventDispatcher();
    // From this moment no touch or key reaches the scene being replaced.
    events.setEnabled(false);
    events.removeAll();
    std::unique_ptr<engine::Scene> target = makeTarget();
    engine::director().replaceScene(std::move(target), fadeSeconds);
}
