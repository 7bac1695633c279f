// The game's replay library behind the server's proof checks. Only the server program
// links it (it carries the whole game, headless); the store library, its tests and the
// load programs do without.
#include "proof/GameReplay.h"
#include "server/verify/GameRules.h"

namespace ranking {

GameRules theGamesRules() {
    GameRules rules;
    rules.replay = [](std::uint32_t seed, std::string_view actions) {
        ReplayResult result = replayGame(seed, actions);
        return ReplayVerdict{result.ok, result.score, result.playSeconds, std::move(result.refusal)};
    };
    rules.useResources = [](const std::string& dir) {
        std::string trouble = replayResourceTrouble(dir);
        if (trouble.empty()) setReplayResourceDir(dir);
        return trouble;
    };
    return rules;
}

}  // namespace ranking
