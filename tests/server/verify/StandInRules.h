// Game rules that stand in for the game's replay library in tests of the server's own
// checks: a proof is "<ticket>|<actions>", and the actions are "<score> <seconds>" (a
// game that ended with that score and takes that long to play) or anything else (a log
// the board refuses). Replays are counted.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "server/verify/GameRules.h"

namespace stand_in {

inline constexpr std::uint32_t kSeedTheyKnow = 77;  // any other seed is refused, as another deal would be

inline ranking::GameRules rules(std::shared_ptr<std::atomic<int>> replays = std::make_shared<std::atomic<int>>(0)) {
    ranking::GameRules rules;
    rules.decodeProof = [](std::string_view field) -> std::optional<ranking::ProofParts> {
        auto bar = field.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        return ranking::ProofParts{std::string(field.substr(0, bar)), std::string(field.substr(bar + 1))};
    };
    rules.replay = [replays](std::uint32_t seed, std::string_view actions) {
        ++*replays;
        ranking::ReplayVerdict verdict;
        auto blank = actions.find(' ');
        if (seed != kSeedTheyKnow || blank == std::string_view::npos ||
            actions.find_first_not_of("0123456789. ") != std::string_view::npos) {
            verdict.refusal = "lane 4 does not exist";
            return verdict;
        }
        verdict.ok = true;
        verdict.score = std::stoll(std::string(actions.substr(0, blank)));
        verdict.playSeconds = std::stod(std::string(actions.substr(blank + 1)));
        return verdict;
    };
    return rules;
}

// The proof field of a game with this ticket, score and playing time.
inline std::string proof(const std::string& ticket, long long score, double seconds) {
    return ticket + "|" + std::to_string(score) + " " + std::to_string(seconds);
}

}  // namespace stand_in
