#include "server/RankingService.h"

#include <optional>

#include "ranking/PlayerName.h"
#include "server/FormBody.h"
#include "server/Score.h"
#include "server/site/SiteRouter.h"

namespace ranking {

namespace {

constexpr const char* kMaintenanceLine = "SeverChecking";

enum class Exchange { NameCheck, InsertRanking, LoadRanking };

std::optional<Exchange> exchangeAt(const std::string& path) {
    if (path == kNameCheckPath) return Exchange::NameCheck;
    if (path == kInsertRankingPath) return Exchange::InsertRanking;
    if (path == kLoadRankingPath) return Exchange::LoadRanking;
    return std::nullopt;
}

// What a refused request of each exchange reads, so the game reacts sensibly: a name
// check shows "not available", an upload goes on to the list, a list shows rank 0.
std::string refusalBody(Exchange exchange) {
    switch (exchange) {
        case Exchange::NameCheck: return "fail";
        case Exchange::InsertRanking: return "refused";
        case Exchange::LoadRanking: break;
    }
    return "0";
}

Reply maintenanceReply(const std::string& message) { return {200, std::string(kMaintenanceLine) + "\n" + message}; }

}  // namespace

bool RankingService::mayWaitForStore(const Request& request) {
    return !(request.method == "POST" && request.path == kLoadRankingPath);
}

std::string refusalBodyFor(const std::string& path) {
    std::optional<Exchange> exchange = exchangeAt(path);
    return exchange ? refusalBody(*exchange) : "refused";
}

bool isScriptPath(const std::string& path) { return exchangeAt(path).has_value(); }

namespace {

// The two fields of a form; nothing when it holds another field (the game sends
// nothing else). A score that is not a possible one is left out: only the upload
// stores a score, so only the upload refuses a request without one.
std::optional<RequestFields> readFields(const FormFields& form) {
    RequestFields fields;
    for (const auto& [key, value] : form) {
        if (key == "UserName") {
            fields.name = value;
        } else if (key == "UserScore") {
            fields.score = parseScore(value);
        } else {
            return std::nullopt;
        }
    }
    return fields;
}

}  // namespace

RankingService::RankingService(RankingStore& store, MaintenanceSettings maintenance)
    : store_(store), maintenance_(std::move(maintenance)) {}

Reply RankingService::handleRequest(const Request& request) const {
    if (router_) return router_->route(request, [this](const Request& script) { return handleScript(script); });
    return handleScript(request);
}

Reply RankingService::handleScript(const Request& request) const {
    std::optional<Exchange> exchange = exchangeAt(request.path);
    if (!exchange) return {404, "not found"};
    if (request.method != "POST") {
        return {405, "method not allowed", "text/plain; charset=utf-8", {{"Allow", "POST"}}};
    }

    // From here on the request is a well-formed one to a script: whatever its form
    // holds, the reply is a 200 whose body the game reads ("fail", "refused", "0"), so a
    // client that takes non-2xx as a failure still shows the protocol's own answer.
    std::string refusal = refusalBody(*exchange);
    if (request.body.size() > kMaxBodyBytes) return {413, refusal};
    std::optional<FormFields> form = parseFormBody(request.body);
    std::optional<RequestFields> fields = form ? readFields(*form) : std::nullopt;
    if (!fields) return {200, refusal};

    switch (*exchange) {
        case Exchange::NameCheck: return nameCheck(*fields, request.clientAddress);
        case Exchange::InsertRanking: return insertRanking(*fields);
        case Exchange::LoadRanking: return loadRanking(*fields);
    }
    return {500, refusal};
}

Reply RankingService::nameCheck(const RequestFields& fields, const std::string& address) const {
    // The score field plays no part: a new name starts at 0, so a damaged best score
    // in the game's save cannot keep a free name from being registered.
    if (!fields.name || !isValidPlayerName(*fields.name)) return {200, "fail"};
    if (auto message = currentMaintenanceMessage(maintenance_)) return maintenanceReply(*message);
    if (refusesName_ && refusesName_(*fields.name)) return {200, "fail"};
    switch (store_.registerName(*fields.name)) {
        case RegisterResult::Registered:
            if (registered_) registered_(*fields.name, address);
            return {200, "success"};
        case RegisterResult::NameTaken: return {200, "fail"};
        case RegisterResult::StoreError: break;
    }
    return {500, "fail"};
}

Reply RankingService::insertRanking(const RequestFields& fields) const {
    if (!fields.name || !isValidPlayerName(*fields.name) || !fields.score) return {200, "refused"};
    if (auto message = currentMaintenanceMessage(maintenance_)) return maintenanceReply(*message);
    switch (store_.submitScore(*fields.name, *fields.score)) {
        case SubmitResult::Raised:
        case SubmitResult::Kept: return {200, "ok"};
        case SubmitResult::UnknownName: return {200, "unknown name"};
        case SubmitResult::StoreError: break;
    }
    return {500, "error"};
}

Reply RankingService::loadRanking(const RequestFields& fields) const {
    // The list does not use the score, so one that is not possible does not hide it.
    if (!fields.name) return {200, "0"};
    auto top = store_.topScores(kListLength);
    // Something that is not a name cannot be registered: rank 0 without asking the store.
    std::optional<int> rank = isValidPlayerName(*fields.name) ? store_.rankOf(*fields.name) : 0;
    if (!top || !rank) return {500, "0"};
    std::string body;
    for (const RankedPlayer& player : *top) {
        body += player.name;
        body += ' ';
        body += std::to_string(player.score);
        body += '\n';
    }
    body += std::to_string(*rank);
    return {200, body};
}

}  // namespace ranking
