#include "server/verify/ScoreProof.h"


namespace ranking {

namespace {

ProofVerdict refused(std::string why) {
    ProofVerdict verdict;
    verdict.refusal = std::move(why);
    return verdict;
}

const char* ticketTrouble(TicketCheck check) {
    switch (check) {
        case TicketCheck::Good: break;
        case TicketCheck::Malformed: return "the ticket is not one of ours";
        case TicketCheck::Forged: return "the ticket's signature is wrong";
        case TicketCheck::Expired: return "the ticket has expired";
    }
    return "the ticket is good";
}

}  // namespace

ScoreProofChecker::ScoreProofChecker(const TicketSigner& signer, GameRules rules, int replayThreads)
    : signer_(signer), rules_(std::move(rules)), workers_(std::make_unique<ReplayWorkers>(replayThreads)) {}

// Cheap checks first: a forged or stale ticket never costs a replay.
ProofVerdict ScoreProofChecker::check(std::string_view proofField, std::int64_t score, std::int64_t nowMs) const {
    std::optional<ProofParts> proof = rules_.decodeProof(proofField);
    if (!proof) return refused("the proof is not readable");
    ReadTicket ticket = signer_.read(proof->ticket, nowMs);
    if (ticket.check != TicketCheck::Good) return refused(ticketTrouble(ticket.check));
    ReplayVerdict replay = workers_->replay(rules_.replay, ticket.facts.seed, proof->actions);
    if (!replay.ok) return refused("the replay was refused: " + replay.refusal);
    if (replay.score != score) {
        return refused("the replay scores " + std::to_string(replay.score) + ", not " + std::to_string(score));
    }
    double playedMs = static_cast<double>(nowMs - ticket.facts.issuedAtMs);
    if (playedMs < replay.playSeconds * 1000.0) return refused("the game was uploaded sooner than it can be played");
    ProofVerdict verdict;
    verdict.proven = true;
    verdict.ticketId = ticket.facts.id;
    verdict.ticketExpiresAtMs = signer_.expiresAt(ticket.facts.issuedAtMs);
    return verdict;
}

}  // namespace ranking
