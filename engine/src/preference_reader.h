// Reading the store's text without letting a bad file crash or poison the game.
//
// The text must be one JSON object nested at most kMaxDepth levels deep; anything else
// is not a store. Inside a store, a value whose text is not UTF-8 is left out (that key
// alone reads as absent), and a key written twice keeps its first value. Either way the
// caller learns which keys lost something, so it can keep the file aside before a save
// replaces it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::prefread {

// Deepest nesting of lists and objects a store may hold (the store itself is level 1).
inline constexpr std::size_t kMaxDepth = 64;

struct StoreText {
    bool readable = false;
    std::string problem;                      // why it is not a store
    nlohmann::json object;                    // the keys kept, when readable
    std::vector<std::string> notUtf8Keys;     // left out: their text is not UTF-8
    std::vector<std::string> duplicateKeys;   // written more than once; the first value kept
    bool lostSomething() const { return !notUtf8Keys.empty() || !duplicateKeys.empty(); }
};

StoreText readStoreText(const std::string& text);

}  // namespace engine::prefread
