// The check of a proven score with stand-in game rules: the ticket, the replayed score
// and the time the game needs decide; a stale or forged ticket never costs a replay.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "StandInRules.h"
#include "server/verify/ScoreProof.h"

namespace {

// Runs a table of proofs through a checker and compares the verdict and whether a replay ran. The
// rows start from one good game, 2048 points in 300 seconds, and spoil its ticket, score, log or
// upload time. Rows that fail on the ticket or on the proof's shape must leave the replay counter
// at zero; the others are judged on what the replay returns.
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kIssued = 1'766'000'000'000;

TEST(ScoreProof, OnlyAGameReplayedToTheSameScoreInTimeIsProven) {
    // Both signers share one lifetime and differ only in their secret, so the stranger's ticket
    // for the same facts can be refused only for its signature.
    ranking::TicketSigner signer(std::string(32, 'k'), 30LL * 24 * 60 * kMinuteMs);
    ranking::TicketSigner stranger(std::string(32, 'x'), 30LL * 24 * 60 * kMinuteMs);
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string ticket = signer.sign({77, kIssued, id});
    struct Case {
        const char* why;
        std::string proof;
        std::int64_t score;
        std::int64_t now;
        bool proven;
        bool replayed;
    };
    // 300 seconds are 300'000 ms: an upload at kIssued + 300'000 is just in time, one at 299'999
    // is a millisecond short. That row still expects a replay, since the playing time comes out of
    // it.
    const std::vector<Case> cases = {
        {"a good game", ticket + "|2048 300", 2048, kIssued + 10 * kMinuteMs, true, true},
        {"uploaded the moment it could be played", ticket + "|2048 300", 2048, kIssued + 300'000, true, true},
        {"uploaded sooner than it can be played", ticket + "|2048 300", 2048, kIssued + 299'999, false, true},
        {"one point above the replay", ticket + "|2048 300", 2049, kIssued + 10 * kMinuteMs, false, true},
        {"one point below the replay", ticket + "|2048 300", 2047, kIssued + 10 * kMinuteMs, false, true},
        {"a log the board refuses", ticket + "|bad log", 2048, kIssued + 10 * kMinuteMs, false, true},
        {"another seed than the ticket's", signer.sign({78, kIssued, id}) + "|2048 300", 2048,
         kIssued + 10 * kMinuteMs, false, true},
        {"a forged ticket", stranger.sign({77, kIssued, id}) + "|2048 300", 2048, kIssued + 10 * kMinuteMs, false,
         false},
        {"an expired ticket", ticket + "|2048 300", 2048, kIssued + 31LL * 24 * 60 * kMinuteMs, false, false},
        {"not a proof", ticket + " 2048 300", 2048, kIssued + 10 * kMinuteMs, false, false},
    };
    for (const auto& c : cases) {
        // A new counter and checker per row keep one row's replay from counting for the next.
        auto replays = std::make_shared<std::atomic<int>>(0);
        ranking::ScoreProofChecker checker(signer, stand_in::rules(replays), 2);
        ranking::ProofVerdict verdict = checker.check(c.proof, c.score, c.now);
        EXPECT_EQ(verdict.proven, c.proven) << c.why << ": " << verdict.refusal;
        EXPECT_EQ(replays->load() > 0, c.replayed) << c.why;
        if (c.proven) {
            EXPECT_EQ(verdict.ticketId, id);
            EXPECT_EQ(verdict.ticketExpiresAtMs, signer.expiresAt(kIssued));
        } else {
            EXPECT_FALSE(verdict.refusal.empty()) << c.why;
        }
    }
}

}  // namespace
