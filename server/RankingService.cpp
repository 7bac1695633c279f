#include "server/RankingService.h"

#include <optional>

#include "ranking/PlayerName.h"
#include "server/FormBody.h"
#include "server/Score.h"
#include "server/admin/ServerMetrics.h"
#include "server/site/SiteRouter.h"
#include "server/store/AsyncRankingStore.h"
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
    : store_(store), maintenance_(std::move(maintenance)), floodGate_(store, RateLimits::off()) {}

Reply RankingService::handleRequest(const Request& request) const { return answerFromMemory(request).finish(); }

Answer RankingService::answer(const Request& request) const {
    if (store_.readsFromMemory()) return answerFromMemory(request);
    // Every read of such a store is a round trip: asked without waiting where this thread
    // can, else all of it waits off the socket thread.
    if (AsyncRankingStore* async = store_.withoutWaiting()) return answerFromMemory(request, async);
    return Answer::later([this, request] { return handleRequest(request); });
}

Answer RankingService::answerFromMemory(const Request& request, AsyncRankingStore* async) const {
    if (router_) {
        return router_->answer(request, [this, async](const Request& script) { return answerScript(script, async); });
    }
    return answerScript(request, async);
}

Answer RankingService::answerScript(const Request& request, AsyncRankingStore* async) const {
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
    LimitedKind kind = limitedKindOf(*exchange);
    if (async && *exchange == Exchange::LoadRanking) return listBesideFloodGate(request, *async);
    if (async) {
        return afterFloodGate(kind, request.clientAddress, *async, [this, exchange = *exchange, request, async] {
            return answerFields(exchange, request, async);
        });
    }
    if (auto wait = floodGate_.secondsToWait(kind, request.clientAddress)) return tooManyRequests(*wait);
    return answerFields(*exchange, request, nullptr);
}

Answer RankingService::afterFloodGate(LimitedKind kind, const std::string& clientAddress, AsyncRankingStore& async,
                                      std::function<Answer()> next) const {
    std::optional<FloodBucket> bucket = floodGate_.bucketFor(kind, clientAddress);
    if (!bucket) return next();
    return Answer::whenDone([&async, bucket = *bucket, next = std::move(next)](Answer::Done done) {
        async.takeRequestToken(bucket.name, bucket.perMinute,
                               [next, done = std::move(done)](std::optional<std::int64_t> waitMs) mutable {
                                   if (auto wait = FloodGate::secondsFrom(waitMs)) return done(tooManyRequests(*wait));
                                   next().start(std::move(done));
                               });
    });
}

// A list changes nothing, so it need not wait for its flood bucket: both are asked at
// once and go to the store together, and the list's reply goes out only when the
// bucket let it.
Answer RankingService::listBesideFloodGate(const Request& request, AsyncRankingStore& async) const {
    std::optional<FloodBucket> bucket = floodGate_.bucketFor(LimitedKind::List, request.clientAddress);
    if (!bucket) return answerFields(Exchange::LoadRanking, request, &async);
    Answer list = answerFields(Exchange::LoadRanking, request, &async);
    return Answer::whenDone([&async, bucket = *bucket, list = std::make_shared<Answer>(std::move(list))](Answer::Done done) {
        struct Both {
            std::optional<std::optional<int>> wait;  // set once the bucket answered
            std::optional<Reply> list;
            Answer::Done done;
            void finish() {
                if (!wait || !list) return;
                done(*wait ? tooManyRequests(**wait) : std::move(*list));
            }
        };
        auto both = std::make_shared<Both>();
        both->done = std::move(done);
        async.takeRequestToken(bucket.name, bucket.perMinute, [both](std::optional<std::int64_t> waitMs) {
            both->wait = FloodGate::secondsFrom(waitMs);
            both->finish();
        });
        std::move(*list).start([both](Reply reply) {
            both->list = std::move(reply);
            both->finish();
        });
    });
}

Answer RankingService::answerFields(Exchange exchange, const Request& request, AsyncRankingStore* async) const {
    std::optional<FormFields> form = parseFormBody(request.body);
    std::optional<RequestFields> fields = form ? readFields(*form, verified_ != nullptr) : std::nullopt;
    if (!fields) return Reply{200, refusalBody(exchange)};

    switch (exchange) {
        case Exchange::NameCheck: return nameCheck(*fields, request.clientAddress, async);
        case Exchange::InsertRanking: return insertRanking(*fields, async);
        case Exchange::LoadRanking: return loadRanking(*fields, async);
        case Exchange::NewGame: return newGame();
    }
    return Reply{500, refusalBody(exchange)};
}

Answer RankingService::nameCheck(const RequestFields& fields, const std::string& address,
                                 AsyncRankingStore* async) const {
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
    if (async && (refusesNameLater_ || !refusesName_)) return registerWithoutWaiting(*fields.name, keyHash, address, *async);
    if (refusesName_ && refusesName_(*fields.name)) return Reply{200, "fail"};
    if (auto known = store_.registrationKnownAtOnce(*fields.name, keyHash)) {
        return registered(*known, *fields.name, address);
    }
    if (store_.writesWithoutWaiting()) {
        return Answer::whenDone([this, name = *fields.name, keyHash, address](Answer::Done done) {
            store_.startRegistration(name, keyHash, [this, name, address, done = std::move(done)](RegisterResult result) {
                done(registered(result, name, address));
            });
        });
    }
    return Answer::later([this, name = *fields.name, keyHash, address] {
        return registered(store_.registerName(name, keyHash), name, address);
    });
}

// The name's test and then the registration, each sent without waiting.
Answer RankingService::registerWithoutWaiting(const std::string& name, const std::string& keyHash,
                                              const std::string& address, AsyncRankingStore& async) const {
    return Answer::whenDone([this, name, keyHash, address, &async](Answer::Done done) {
        auto write = [this, name, keyHash, address, &async](Answer::Done done) {
            async.registerName(name, keyHash, [this, name, address, done = std::move(done)](RegisterResult result) {
                done(registered(result, name, address));
            });
        };
        if (!refusesNameLater_) return write(std::move(done));
        refusesNameLater_(name, [write, done = std::move(done)](bool refused) mutable {
            if (refused) return done(Reply{200, "fail"});
            write(std::move(done));
        });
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

Answer RankingService::insertRanking(const RequestFields& fields, AsyncRankingStore* async) const {
    if (!fields.name || !isValidPlayerName(*fields.name) || !fields.score) return Reply{200, "refused"};
    if (auto message = currentMaintenanceMessage(maintenance_)) return maintenanceReply(*message);
    // A proof is replayed whatever it raises, and its ticket is used up in the file.
    if (verified_) return insertProvenScore(fields);
    if (auto known = store_.submissionKnownAtOnce(*fields.name, *fields.score)) return submitted(*known);
    if (async) {
        return Answer::whenDone([name = *fields.name, score = *fields.score, async](Answer::Done done) {
            async->submitScore(name, score, [done = std::move(done)](SubmitResult result) { done(submitted(result)); });
        });
    }
    if (store_.writesWithoutWaiting()) {
        return Answer::whenDone([this, name = *fields.name, score = *fields.score](Answer::Done done) {
            store_.startSubmission(name, score, [done = std::move(done)](SubmitResult result) { done(submitted(result)); });
        });
    }
    return Answer::later([this, name = *fields.name, score = *fields.score] {
        return submitted(store_.submitScore(name, score));
    });
}

namespace {

void takeTicket(ProvenScore& proven, const ProofVerdict& verdict) {
    proven.ticketId = verdict.ticketId;
    proven.ticketExpiresAtMs = verdict.ticketExpiresAtMs;
}

}  // namespace

// The proof is checked before the store is asked anything; the store then takes the
// ticket, the key and the score in one write. Where the store's write need not wait
// (a group commit), the upload holds no thread while its replay waits for a worker.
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
    if (!store_.writesWithoutWaiting()) {
        return Answer::later([this, proven, proof = *fields.proof]() mutable {
            ProofVerdict verdict = verified_->proofs->check(proof, proven.score, verified_->clockMs());
            if (!verdict.proven) return refuseUpload(proven.name, verdict.refusal);
            takeTicket(proven, verdict);
            return provenReply(store_.submitProvenScore(proven), proven.name);
        });
    }
    return Answer::whenDone([this, proven, proof = *fields.proof](Answer::Done done) {
        verified_->proofs->start(proof, proven.score, verified_->clockMs(),
                                 [this, proven, done = std::move(done)](ProofVerdict verdict) mutable {
                                     if (!verdict.proven) return done(refuseUpload(proven.name, verdict.refusal));
                                     takeTicket(proven, verdict);
                                     store_.startProvenSubmission(proven, [this, name = proven.name, done = std::move(done)](ProvenResult result) {
                                         done(provenReply(result, name));
                                     });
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

Answer RankingService::loadRanking(const RequestFields& fields, AsyncRankingStore* async) const {
    // The list does not use the score, so one that is not possible does not hide it.
    if (!fields.name) return Reply{200, "0"};
    // Something that is not a name cannot be registered: rank 0 without asking the store.
    bool isName = isValidPlayerName(*fields.name);
    if (async) {
        return Answer::whenDone([name = *fields.name, isName, async](Answer::Done done) {
            if (isName) {
                return async->standings(kListLength, name, [done = std::move(done)](std::optional<Standings> standings) {
                    done(listReply(standings));
                });
            }
            async->topScores(kListLength, [done = std::move(done)](std::optional<std::vector<RankedPlayer>> top) {
                done(listReply(top ? std::optional<Standings>(Standings{std::move(*top), 0}) : std::nullopt));
            });
        });
    }
    if (isName) return listReply(store_.standings(kListLength, *fields.name));
    std::optional<std::vector<RankedPlayer>> top = store_.topScores(kListLength);
    return listReply(top ? std::optional<Standings>(Standings{std::move(*top), 0}) : std::nullopt);
}

}  // namespace ranking
