// What the server needs of the game's own code to check a proven score: reading a
// proof field, and replaying an action log from a seed to its end. The proof field is
// read with the game's own codec (proof/ProofCodec.h); the replay is the game's replay
// library (proof/GameReplay.h), which the server program links (theGamesRules()), and
// which the tests replace with their own.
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

using ProofReader = std::function<std::optional<ProofParts>(std::string_view field)>;
using GameReplayer = std::function<ReplayVerdict(std::uint32_t seed, std::string_view actions)>;
// Points the replay at the game's resources in `dir` (empty: the build's own folder);
// says why that folder cannot serve replays, empty when it can.
using ResourceChooser = std::function<std::string(const std::string& dir)>;

// The game's proof codec.
std::optional<ProofParts> readProofField(std::string_view field);

// Without a replayer nothing can be proven: every replay is refused.
ReplayVerdict refuseEveryReplay(std::uint32_t seed, std::string_view actions);

// A replayer that reads no resources takes any folder.
std::string needNoResources(const std::string& dir);

struct GameRules {
    ProofReader decodeProof = readProofField;
    GameReplayer replay = refuseEveryReplay;
    ResourceChooser useResources = needNoResources;
};

// The game's own rules: its codec and its replay library (in the server program only).
GameRules theGamesRules();

}  // namespace ranking
