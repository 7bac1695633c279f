// Placeholder until the game board lands.
#include "app/Scenes.h"

std::unique_ptr<engine::Scene> createGameScene() { return engine::Scene::make(); }
