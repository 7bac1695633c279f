// Placeholder until the title screen lands.
#include "app/Scenes.h"

std::unique_ptr<engine::Scene> createTitleScene() { return engine::Scene::make(); }
