// The three scenes of the game. Each call builds a new, empty scene whose only child is
// a newly created layer; when the layer cannot be created the scene stays empty.
#pragma once

#include <memory>

#include "engine/layer.h"

// The title: one FirstScene layer (title/FirstScene.cpp).
std::unique_ptr<engine::Scene> createTitleScene();
// A new game: one AddSubLayer001 layer (board/AddSubLayer001.cpp).
std::unique_ptr<engine::Scene> createGameScene();
// The ranking: one RankingScene001 layer (ranking/RankingScene001.cpp).
std::unique_ptr<engine::Scene> createRankingScene();
