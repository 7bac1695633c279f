// Placeholder until the ranking scene lands.
#include "app/Scenes.h"

std::unique_ptr<engine::Scene> createRankingScene() { return engine::Scene::make(); }
