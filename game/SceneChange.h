// The one way every scene hands over to the next.
#pragma once

#include <functional>
#include <memory>

#include "engine/layer.h"

// Fade lengths of the scene changes.
inline constexpr float kFadeFromTitle = 0.7f;   // title -> game or ranking, name accepted
inline constexpr float kFadeDefault = 0.6f;     // every other change

// Disables event dispatch, removes every listener, builds the target scene (whose layer
// registers its own new listeners) and fades to it. Dispatch comes back when the fade ends.
void changeScene(const std::function<std::unique_ptr<engine::Scene>()>& makeTarget, float fadeSeconds);
