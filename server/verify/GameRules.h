// What the server needs of the game's own code to check a proven score: reading a
// proof field, and replaying an action log from a seed to its end. The server links
// the game's replay library for these (theGamesRules()); the tests hand in their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ranking {

struct ProofParts {
    std::string ticket;
    std::string actions;
};

struct ReplayVerdict {
    bool ok = false;          // every action was one the board took, and the game ended
    long long score = 0;      // the final score
    double playSeconds = 0;   // the least time the game can take to play
    std::string refusal;      // why not, for the log
};

struct GameRules {
    std::function<std::optional<ProofParts>(std::string_view field)> decodeProof;
    std::function<ReplayVerdict(std::uint32_t seed, std::string_view actions)> replay;
};

}  // namespace ranking
