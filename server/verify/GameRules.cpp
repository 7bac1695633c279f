/*
 * Adapts the game's proof codec to ProofParts and supplies the defaults GameRules starts with.
 */
#include "server/verify/GameRules.h"

#include "proof/ProofCodec.h"

namespace ranking {

std::optional<ProofParts> readProofField(std::string_view field) {
    std::optional<GameProof> proof = decodeProof(field);
    if (!proof) return std::nullopt;
    return ProofParts{std::move(proof->ticket), std::move(proof->actions)};
}

// `ok` keeps its default of false, so only the reason has to be filled in.
ReplayVerdict refuseEveryReplay(std::uint32_t, std::string_view) {
    ReplayVerdict verdict;
    verdict.refusal = "this server cannot replay games";
    return verdict;
}

std::string needNoResources(const std::string&) { return ""; }

}  // namespace ranking
