// The check of one proven score: the proof holds a ticket this server signed and the
// game's action log; the score is believed only when the ticket is good and not too
// old, the game took at least as long as it can be played (from the ticket's issue to
// now), and the replay of the log from the ticket's seed ends in game over with
// exactly the uploaded score. Whether the ticket was used before is the store's to say.
//
// Replays run on `replayThreads` threads of their own, in the idle scheduling class
// (ReplayWorkers.h); an upload waits for its turn on its handler thread, never on a
// socket thread.
#pragma once

#include <cstdint>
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

    ProofVerdict check(std::string_view proofField, std::int64_t score, std::int64_t nowMs) const;

private:
    const TicketSigner& signer_;
    GameRules rules_;
    std::unique_ptr<ReplayWorkers> workers_;
};

}  // namespace ranking
