// The game's short sound effects (bubbles, drips and a ratchet), synthesised in mono.
#pragma once

#include <string>
#include <vector>

namespace soundgen {

struct EffectRecipe {
    std::string fileName;
    std::vector<float> (*make)();
};

// Every effect file of the game with the function that makes its samples.
const std::vector<EffectRecipe>& AllEffects();

}  // namespace soundgen
