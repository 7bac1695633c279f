#include "server/RankingService.h"

#include <optional>

#include "ranking/PlayerName.h"
#include "server/FormBody.h"
#include "server/Score.h"
#include "server/StoreOutcome.h"
#include "server/admin/ServerMetrics.h"
#include "server/site/SiteRouter.h"
#include "server/verify/NameKey.h"

namespace ranking {

namespace {

constexpr const char* kMaintenanceLine = "SeverChecking";

}  // namespace

enum class Exchange { NameCheck, InsertRanking, LoadRanking, NewGame };

namespace {

std::optional<Exchange> exchangeAt(const std::string& path) {
    if (path == kNameCheckPath) return Exchange::NameCheck;
    if (path == kInsertRankingPath) return Exchange::InsertRanking;
    if (path == kLoadRankingPath) return Exchange::LoadRanking;
    if (path == kNewGamePath) return Exchange::NewGame;
    return std::nullopt;
}

LimitedKind limitedKindOf(Exchange exchange) {
    switch (exchange) {
        case Exchange::NameCheck: return LimitedKind::Registration;
        case Exchange::InsertRanking: return LimitedKind::Upload;
        case Exchange::NewGame: return LimitedKind::NewGame;
        case Exchange::LoadRanking: break;
    }
    return LimitedKind::List;
}

// What a refused request of each exchange reads, so the game reacts sensibly: a name
// check shows "not available", an upload goes on to the list, a list shows rank 0.
std::string refusalBody(Exchange exchange) {
    switch (exchange) {
        case Exchange::NameCheck: return "fail";
        case Exchange::InsertRanking:
        case Exchange::NewGame: return "refused";
        case Exchange::LoadRanking: break;
    }
    return "0";
}

Reply maintenanceReply(const std::string& message) { return {200, std::string(kMaintenanceLine) + "\n" + message}; }

Reply tooManyRequests(int seconds) {
    std::string wait = std::to_string(seconds);
    return {429, "Too many requests. Please try again in " + wait + (seconds == 1 ? " second." : " seconds."),
            "text/plain; charset=utf-8", {{"Retry-After", wait}}};
}

}  // namespace

std::string refusalBodyFor(const std::string& path) {
    std::optional<Exchange> exchange = exchangeAt(path);
    return exchange ? refusalBody(*exchange) : "refused";
}

bool isScriptPath(const std::string& path) { return exchangeAt(path).has_value(); }

namespace {

// The fields of a form; nothing when it holds another field (the game sends nothing
// else, and a proof and a key only to a server that deals its games). A score that is
// not a possible one is left out: only the upload stores a score, so only the upload
// refuses a request without one.
std::optional<RequestFields> readFields(const FormFields& form, bool verified) {
    RequestFields fields;
    for (const auto& [key, value] : form) {
        if (key == "UserName") {
            fields.name = value;
        } else if (key == "UserScore") {
            fields.score = parseScore(value);
        } else if (verified && key == "Proof") {
            fields.proof = value;
        } else if (verified && key == "UserKey") {
            fields.userKey = value;
        } else {
            return std::nullopt;
        }
    }
    return fields;
}

}  // namespace

RankingService::RankingService(RankingStore& store, MaintenanceSettings maintenance)
    : store_(store), maintenance_(std::move(maintenance)), floodGate_(RateLimits::off()) {}

Reply RankingService::handleRequest(const Request& request) const { return answerHere(request).finish(); }

Answer RankingService::answer(const Request& request) const {
    // A store whose calls wait on this thread is asked from the handler threads, the
    // whole request there at once.
    if (store_.startCallsHere() == RankingStore::StartCalls::Wait) {
        return Answer::later([this, request] { return handleRequest(request); });
    }
    return answerHere(request);
}

Answer RankingService::answerHere(const Request& request) const {
    if (router_) {
        return router_->answer(request, [this](const Request& script) { return answerScript(script); });
    }
    return answerScript(request);
}

Answer RankingService::answerScript(const Request& request) const {
    std::optional<Exchange> exchange = exchangeAt(request.path);
    // Without verified scores there is no new-game script, so the game plays its own deals.
    if (!exchange || (*exchange == Exchange::NewGame && !verified_)) return Reply{404, "not found"};
    if (request.method != "POST") {
        return Reply{405, "method not allowed", "text/plain; charset=utf-8", {{"Allow", "POST"}}};
    }

    // From here on the request is a well-formed one to a script: whatever its form
    // holds, the reply is a 200 whose body the game reads ("fail", "refused", "0"), so a
    // client that takes non-2xx as a failure still shows the protocol's own answer.
    std::string refusal = refusalBody(*exchange);
    if (request.body.size() > maxBodyBytes()) return Reply{413, refusal};
    return afterFloodGate(*exchange, request);
}

namespace {

using WaitMs = std::optional<std::int64_t>;

// The client's answer once its bucket told: too many requests, else `next`'s.
template <class Next>
Answer afterToken(WaitMs waitMs, Next next) {
    if (auto seconds = FloodGate::secondsFrom(waitMs)) return tooManyRequests(*seconds);
    return next();
}

}  // namespace

// A bucket in memory answers at once, and a refused request is not read at all. Where
// its answer must travel (a store across the network) the request waits for it, but a
// list, which changes nothing, need not: both are asked at once and go to the store
// together, and the list's reply goes out only when the bucket let it.
Answer RankingService::afterFloodGate(Exchange exchange, const Request& request) const {
    std::optional<FloodBucket> bucket = floodGate_.bucketFor(limitedKindOf(exchange), request.clientAddress);
    if (!bucket) return answerFields(exchange, request);
    auto wait = std::make_shared<StoreOutcome<WaitMs>>();
    store_.startRequestToken(bucket->name, bucket->perMinute, wait->teller());
    if (std::optional<WaitMs> waitMs = wait->takeIfTold()) {
        return afterToken(*waitMs, [&] { return answerFields(exchange, request); });
    }
    if (exchange == Exchange::LoadRanking) {
        auto list = std::make_shared<Answer>(answerFields(exchange, request));
        return answerWhenTold(wait, [list](WaitMs waitMs) { return afterToken(waitMs, [&] { return std::move(*list); }); });
    }
    return answerWhenTold(wait, [this, exchange, request](WaitMs waitMs) {
        return afterToken(waitMs, [&] { return answerFields(exchange, request); });
    });
}

Answer RankingService::answerFields(Exchange exchange, const Request& request) const {
    std::optional<FormFields> form = parseFormBody(request.body);
    std::optional<RequestFields> fields = form ? readFields(*form, verified_ != nullptr) : std::nullopt;
    if (!fields) return Reply{200, refusalBody(exchange)};

    switch (exchange) {
        case Exchange::NameCheck: return nameCheck(*fields, request.clientAddress);
        case Exchange::InsertRanking: return insertRanking(*fields);
        case Exchange::LoadRanking: return loadRanking(*fields);
        case Exchange::NewGame: return newGame();
    }
    return Reply{500, refusalBody(exchange)};
}

Answer RankingService::nameCheck(const RequestFields& fields, const std::string& address) const {
    // The score field plays no part: a new name starts at 0, so a damaged best score
    // in the game's save cannot keep a free name from being registered.
    if (!fields.name || !isValidPlayerName(*fields.name)) return Reply{200, "fail"};
    std::string keyHash;
    if (fields.userKey) {
        std::optional<std::string> hash = nameKeyHash(*fields.userKey);
        if (!hash) return Reply{200, "fail"};
        keyHash = *hash;
    }
    if (auto message = currentMaintenanceMessage(maintenance_)) return maintenanceReply(*message);
    return afterNameTest(*fields.name, [this, name = *fields.name, keyHash, address] {
        return askStore<RegisterResult>(
            [&](RankingStore::Registered teller) { store_.startRegistration(name, keyHash, std::move(teller)); },
            [this, name, address](RegisterResult result) -> Answer { return registered(result, name, address); });
    });
}

Answer RankingService::afterNameTest(const std::string& name, std::function<Answer()> next) const {
    if (!refusesName_) return next();
    return askStore<bool>([&](RankingStore::Then<bool> teller) { refusesName_(name, std::move(teller)); },
                          [next = std::move(next)](bool refused) -> Answer {
                              if (refused) return Reply{200, "fail"};
                              return next();
                          });
}

Reply RankingService::registered(RegisterResult result, const std::string& name, const std::string& address) const {
    switch (result) {
        case RegisterResult::Registered:
            if (registered_) registered_(name, address);
            return {200, "success"};
        case RegisterResult::NameTaken: return {200, "fail"};
        case RegisterResult::StoreError: break;
    }
    return {500, "fail"};
}

namespace {

Reply submitted(SubmitResult result) {
    switch (result) {
        case SubmitResult::Raised:
        case SubmitResult::Kept: return {200, "ok"};
        case SubmitResult::UnknownName: return {200, "unknown name"};
        case SubmitResult::StoreError: break;
    }
    return {500, "error"};
}

}  // namespace

Answer RankingService::insertRanking(const RequestFields& fields) const {
    if (!fields.name || !isValidPlayerName(*fields.name) || !fields.score) return Reply{200, "refused"};
    if (auto message = currentMaintenanceMessage(maintenance_)) return maintenanceReply(*message);
    // A proof is replayed whatever it raises, and its ticket is used up in the file.
    if (verified_) return insertProvenScore(fields);
    return askStore<SubmitResult>(
        [&](RankingStore::Submitted teller) { store_.startSubmission(*fields.name, *fields.score, std::move(teller)); },
        [](SubmitResult result) -> Answer { return submitted(result); });
}

namespace {

void takeTicket(ProvenScore& proven, const ProofVerdict& verdict) {
    proven.ticketId = verdict.ticketId;
    proven.ticketExpiresAtMs = verdict.ticketExpiresAtMs;
}

}  // namespace

// The proof is checked before the store is asked anything; the store then takes the
// ticket, the key and the score in one write.
Answer RankingService::insertProvenScore(const RequestFields& fields) const {
    const std::string& name = *fields.name;
    if (!fields.proof) return refuseUpload(name, "no proof came with the score");
    ProvenScore proven;
    if (fields.userKey) {
        std::optional<std::string> hash = nameKeyHash(*fields.userKey);
        if (!hash) return refuseUpload(name, "the name key is not 32 hex digits");
        proven.keyHash = *hash;
    }
    proven.name = name;
    proven.score = *fields.score;
    return afterReplay(*fields.proof, proven.score, [this, proven](const ProofVerdict& verdict) mutable -> Answer {
        if (!verdict.proven) return refuseUpload(proven.name, verdict.refusal);
        takeTicket(proven, verdict);
        return askStore<ProvenResult>(
            [&](RankingStore::ProvenSubmitted teller) { store_.startProvenSubmission(proven, std::move(teller)); },
            [this, name = proven.name](ProvenResult result) -> Answer { return provenReply(result, name); });
    });
}

// Where the store's write can be started from the replay's own thread (a group commit),
// the upload holds no thread while its replay waits for a worker; else the replay and
// the write both wait on a handler thread.
Answer RankingService::afterReplay(const std::string& proof, std::int64_t score,
                                   std::function<Answer(const ProofVerdict&)> next) const {
    if (store_.startCallsHere() != RankingStore::StartCalls::AnyThread) {
        return Answer::later([this, proof, score, next = std::move(next)] {
            return next(verified_->proofs->check(proof, score, verified_->clockMs())).finish();
        });
    }
    return Answer::whenDone([this, proof, score, next = std::move(next)](Answer::Done done) {
        verified_->proofs->start(proof, score, verified_->clockMs(),
                                 [next, done = std::move(done)](ProofVerdict verdict) mutable {
                                     next(verdict).start(std::move(done));
                                 });
    });
}

Reply RankingService::provenReply(ProvenResult result, const std::string& name) const {
    switch (result) {
        case ProvenResult::Raised:
        case ProvenResult::Kept:
            countProof(true);
            return {200, "ok"};
        case ProvenResult::UnknownName: return {200, "unknown name"};
        case ProvenResult::WrongKey: return refuseUpload(name, "the name belongs to another key");
        case ProvenResult::TicketUsed: return refuseUpload(name, "the ticket was used before");
        case ProvenResult::StoreError: break;
    }
    return {500, "error"};
}

Reply RankingService::refuseUpload(const std::string& name, const std::string& why) const {
    countProof(false);
    if (verified_->log) verified_->log("upload refused for " + name + ": " + why);
    return {200, "refused"};
}

// Nothing is stored: the ticket itself carries the seed, the time and the id.
Reply RankingService::newGame() const {
    auto issued = verified_->tickets->issue(verified_->clockMs());
    if (!issued) return {500, "refused"};
    return {200, newGameReply(*issued)};
}

namespace {

Reply listReply(const std::optional<Standings>& standings) {
    if (!standings) return {500, "0"};
    std::string body;
    for (const RankedPlayer& player : standings->top) {
        body += player.name;
        body += ' ';
        body += std::to_string(player.score);
        body += '\n';
    }
    body += std::to_string(standings->rank);
    return {200, body};
}

}  // namespace

Answer RankingService::loadRanking(const RequestFields& fields) const {
    // The list does not use the score, so one that is not possible does not hide it.
    if (!fields.name) return Reply{200, "0"};
    // Something that is not a name cannot be registered: rank 0 without asking for one.
    if (isValidPlayerName(*fields.name)) {
        return askStore<std::optional<Standings>>(
            [&](RankingStore::Then<std::optional<Standings>> teller) {
                store_.startStandings(kListLength, *fields.name, std::move(teller));
            },
            [](const std::optional<Standings>& standings) -> Answer { return listReply(standings); });
    }
    using Top = std::optional<std::vector<RankedPlayer>>;
    return askStore<Top>([&](RankingStore::Then<Top> teller) { store_.startTopScores(kListLength, std::move(teller)); },
                         [](Top top) -> Answer {
                             return listReply(top ? std::optional<Standings>(Standings{std::move(*top), 0})
                                                  : std::nullopt);
                         });
}

}  // namespace ranking
