/*
 * Decides whether an uploaded score is proven: start decodes the proof, checks its ticket and
 * queues a replay from the ticket's seed, then judged compares the outcome with the claimed score
 * and the time since the ticket was issued. A refusal before the replay is told on the calling
 * thread, a verdict after it on the workers' verdict thread.
 */
#include "server/verify/ScoreProof.h"

#include <future>
#include <utility>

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

// Must not be called on the verdict thread: there is only one, and it would wait for itself.
ProofVerdict ScoreProofChecker::check(std::string_view proofField, std::int64_t score, std::int64_t nowMs) const {
    std::promise<ProofVerdict> verdict;
    start(proofField, score, nowMs, [&verdict](ProofVerdict checked) { verdict.set_value(std::move(checked)); });
    return verdict.get_future().get();
}

// Cheap checks first: a forged or stale ticket never costs a replay.
void ScoreProofChecker::start(std::string_view proofField, std::int64_t score, std::int64_t nowMs,
                              Checked checked) const {
    std::optional<ProofParts> proof = rules_.decodeProof(proofField);
    if (!proof) return checked(refused("the proof is not readable"));
    ReadTicket ticket = signer_.read(proof->ticket, nowMs);
    if (ticket.check != TicketCheck::Good) return checked(refused(ticketTrouble(ticket.check)));
    // The queued work refers to `this` and rules_.replay, so the checker must live until the
    // verdict is told.
    workers_->start(rules_.replay, ticket.facts.seed, std::move(proof->actions),
                    [this, score, nowMs, facts = ticket.facts, checked = std::move(checked)](ReplayVerdict replay) {
                        checked(judged(replay, score, nowMs, facts));
                    });
}

ProofVerdict ScoreProofChecker::judged(const ReplayVerdict& replay, std::int64_t score, std::int64_t nowMs,
                                       const TicketFacts& facts) const {
    if (!replay.ok) return refused("the replay was refused: " + replay.refusal);
    if (replay.score != score) {
        return refused("the replay scores " + std::to_string(replay.score) + ", not " + std::to_string(score));
    }
    // `nowMs` is the time handed to start, so waiting for a worker does not count as play. A game
    // of at least 90 s is refused 80,000 ms after its ticket was issued and passes from 90,000 ms
    // on.
    double playedMs = static_cast<double>(nowMs - facts.issuedAtMs);
    if (playedMs < replay.playSeconds * 1000.0) return refused("the game was uploaded sooner than it can be played");
    ProofVerdict verdict;
    verdict.proven = true;
    verdict.ticketId = facts.id;
    verdict.ticketExpiresAtMs = signer_.expiresAt(facts.issuedAtMs);
    return verdict;
}

}  // namespace ranking
