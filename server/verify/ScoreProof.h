// The check of one proven score: the proof holds a ticket this server signed and the
// game's action log; the score is believed only when the ticket is good and not too
// old, the game took at least as long as it can be played (from the ticket's issue to
// now), and the replay of the log from the ticket's seed ends in game over with
// exactly the uploaded score. Whether the ticket was used before is the store's to say.
//
// Replays run on `replayThreads` threads of their own, in the idle scheduling class
// (ReplayWorkers.h). An upload either waits for its turn (check, off the socket
// threads) or is told its verdict when the replay is done (start), holding no thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/verify/GameRules.h"
#include "server/verify/ReplayWorkers.h"
#include "server/verify/Ticket.h"

namespace ranking {

struct ProofVerdict {
    bool proven = false;
    std::string ticketId;               // when proven
    std::int64_t ticketExpiresAtMs = 0; // when proven: its id may be forgotten after this
    std::string refusal;                // when not, a short reason for the log
};

class ScoreProofChecker {
public:
    // The signer must outlive the checker.
    ScoreProofChecker(const TicketSigner& signer, GameRules rules, int replayThreads);

    using Checked = std::function<void(ProofVerdict)>;

    // Checks and waits for the verdict.
    ProofVerdict check(std::string_view proofField, std::int64_t score, std::int64_t nowMs) const;
    // Checks without waiting: `checked` is told here when a cheap check refuses, else on
    // the replay's worker once the replay is done.
    void start(std::string_view proofField, std::int64_t score, std::int64_t nowMs, Checked checked) const;

private:
    // The verdict on a replay of a good ticket's game.
    ProofVerdict judged(const ReplayVerdict& replay, std::int64_t score, std::int64_t nowMs,
                        const TicketFacts& facts) const;

    const TicketSigner& signer_;
    GameRules rules_;
    std::unique_ptr<ReplayWorkers> workers_;
};

}  // namespace ranking
