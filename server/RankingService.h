// The ranking's request handling, apart from any socket: a parsed request in, the
// reply out. The HTTP front (HttpFront.h) and the fuzz target both call it.
//
// Three POST scripts, each with the form fields UserName and UserScore:
//   name check   -> "success" (the name is now yours) or "fail" (taken or not a name)
//   score upload -> "ok" (the higher of the stored best and the sent score is kept)
//   list         -> up to 20 lines "name score\n", then the player's own rank (0 when
//                   the name is unknown or not a name), with no newline after it
// In maintenance the name check and the upload answer "SeverChecking\n<message>".
//
// With verified scores (setVerifiedScores) a fourth script deals a game:
//   new game     -> "<seed> <ticket>", the board seed and the server's signed ticket
// and an upload counts only with a proof of its game (the form field Proof: the ticket
// and the game's action log), replayed by the game's own rules to exactly that score;
// a name may carry a key (UserKey), and once it has one only uploads with it count.
// A POST to one of the scripts is answered with 200 whatever its form holds: a form
// that fails a check changes nothing and reads "fail", "refused" or the rank "0". Only
// an unknown path (404), another method (405), a body over the limit (413) and a
// store failure (500) get another status, and a client beyond its flood limit (429,
// with Retry-After).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ScriptPaths.h"
#include "server/admin/Maintenance.h"
#include "server/limits/FloodGate.h"
#include "server/limits/RateLimits.h"
#include "server/http/Answer.h"
#include "server/http/HttpLimits.h"
#include "server/http/HttpMessage.h"
#include "server/store/RankingStore.h"
#include "server/verify/ScoreProof.h"
#include "server/verify/Ticket.h"

namespace ranking {

inline constexpr int kListLength = 20;              // rows on the game's ranking board
// A body with a proof: 64 KiB of proof in base64url is 87,382 characters, beside the
// name, the score and the key.
inline constexpr std::size_t kMaxProofBodyBytes = 90 * 1024;

// The form fields of a request, as far as they were sent and well-formed.
struct RequestFields {
    std::optional<std::string> name;    // sent (any text)
    std::optional<std::int64_t> score;  // sent and a possible score
    std::optional<std::string> proof;   // with verified scores only
    std::optional<std::string> userKey; // with verified scores only
};

// What a server with verified scores checks uploads with.
struct VerifiedScores {
    const TicketSigner* tickets = nullptr;
    const ScoreProofChecker* proofs = nullptr;
    std::function<std::int64_t()> clockMs;                // the wall clock, in ms since the epoch
    std::function<void(const std::string& line)> log;     // why an upload was refused
};

// The body of a refused request on this path (also for refusals the HTTP layer makes
// itself, such as a body over the limit).
std::string refusalBodyFor(const std::string& path);

// True for the path of one of the scripts (the new-game script included).
bool isScriptPath(const std::string& path);

class SiteRouter;
enum class Exchange;

class RankingService {
public:
    // The store must outlive the service.
    RankingService(RankingStore& store, MaintenanceSettings maintenance);

    // Safe to call from many threads at once; never throws on any input. It waits for
    // what the store tells later, so it is called off the socket threads (the handler
    // threads, the tests, the fuzz target).
    Reply handleRequest(const Request& request) const;
    // The same request as the HTTP front's socket thread takes it: what memory decides
    // (the list, a new game, a taken name, an upload that raises nothing, every refusal)
    // is answered at once; what the store answers later without waiting (a write to a
    // group commit, anything asked of a store across the network on this thread's event
    // loop) is answered when it has (Answer::whenDone); a proof's replay, a page file,
    // and the whole request to a store whose calls wait here, are left for the handler
    // threads.
    Answer answer(const Request& request) const;

    // Puts the web page's files and CORS in front of the scripts (SiteRouter.h); set
    // before serving, the router must outlive the service. Null: the scripts alone.
    void setSiteRouter(const SiteRouter* router) { router_ = router; }
    // Switches on verified scores; set before serving, `verified` must outlive the
    // service. Null (the default): the three scripts alone, scores believed as sent.
    void setVerifiedScores(const VerifiedScores* verified) { verified_ = verified; }
    // The flood limits per client (off by default); set before serving.
    void setRateLimits(const RateLimits& limits) { floodGate_ = FloodGate(limits); }

    // Asked before a name is registered: its verdict true refuses it (the blocklist, the
    // desk's bans; the game reads "fail", as for a taken name), told once, at once or
    // later (bans read across the network). Told of each registration with the client's
    // address. Set before serving; either may be empty.
    using NameTest = std::function<void(const std::string& name, std::function<void(bool refused)> verdict)>;
    using RegistrationNote = std::function<void(const std::string& name, const std::string& address)>;
    void setRegistrationHooks(NameTest refuses, RegistrationNote registered) {
        refusesName_ = std::move(refuses);
        registered_ = std::move(registered);
    }

    // The largest body a script takes: a proof makes it larger.
    std::size_t maxBodyBytes() const { return verified_ ? kMaxProofBodyBytes : kMaxBodyBytes; }

private:
    // The request asked on the calling thread: the rest is left in the answer's work.
    Answer answerHere(const Request& request) const;
    Answer answerScript(const Request& request) const;
    // The flood limit's bucket, then the exchange's fields when the client may go on.
    Answer afterFloodGate(Exchange exchange, const Request& request) const;
    Answer answerFields(Exchange exchange, const Request& request) const;

    Answer nameCheck(const RequestFields& fields, const std::string& address) const;
    // The name's test, then `next` when it passed.
    Answer afterNameTest(const std::string& name, std::function<Answer()> next) const;
    Reply registered(RegisterResult result, const std::string& name, const std::string& address) const;
    Answer insertRanking(const RequestFields& fields) const;
    Answer insertProvenScore(const RequestFields& fields) const;
    // The proof's replay, then `next` with its verdict.
    Answer afterReplay(const std::string& proof, std::int64_t score,
                       std::function<Answer(const ProofVerdict&)> next) const;
    Reply provenReply(ProvenResult result, const std::string& name) const;
    Reply refuseUpload(const std::string& name, const std::string& why) const;
    Answer loadRanking(const RequestFields& fields) const;
    Reply newGame() const;

    RankingStore& store_;
    MaintenanceSettings maintenance_;
    const SiteRouter* router_ = nullptr;
    NameTest refusesName_;
    RegistrationNote registered_;
    const VerifiedScores* verified_ = nullptr;
    FloodGate floodGate_;
};

}  // namespace ranking
