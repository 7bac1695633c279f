// The ranking's request handling, apart from any socket: a parsed request in, the
// reply out. The HTTP front (HttpFront.h) and the fuzz target both call it.
//
// Three POST scripts, each with the form fields UserName and UserScore:
//   name check   -> "success" (the name is now yours) or "fail" (taken or not a name)
//   score upload -> "ok" (the higher of the stored best and the sent score is kept)
//   list         -> up to 20 lines "name score\n", then the player's own rank (0 when
//                   the name is unknown or not a name), with no newline after it
// In maintenance the name check and the upload answer "SeverChecking\n<message>".
// A POST to one of the scripts is answered with 200 whatever its form holds: a form
// that fails a check changes nothing and reads "fail", "refused" or the rank "0". Only
// an unknown path (404), another method (405), a body over the limit (413) and a
// store failure (500) get another status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ranking/ScriptPaths.h"
#include "server/admin/Maintenance.h"
#include "server/http/HttpLimits.h"
#include "server/http/HttpMessage.h"
#include "server/store/RankingStore.h"

namespace ranking {

inline constexpr int kListLength = 20;              // rows on the game's ranking board

// The two form fields of a request, as far as they were sent and well-formed.
struct RequestFields {
    std::optional<std::string> name;    // sent (any text)
    std::optional<std::int64_t> score;  // sent and a possible score
};

// The body of a refused request on this path (also for refusals the HTTP layer makes
// itself, such as a body over the limit).
std::string refusalBodyFor(const std::string& path);

// True for the path of one of the three scripts.
bool isScriptPath(const std::string& path);

class SiteRouter;

class RankingService {
public:
    // The store must outlive the service.
    RankingService(RankingStore& store, MaintenanceSettings maintenance);

    // Safe to call from many threads at once; never throws on any input.
    Reply handleRequest(const Request& request) const;

    // Puts the web page's files and CORS in front of the scripts (SiteRouter.h); set
    // before serving, the router must outlive the service. Null: the scripts alone.
    void setSiteRouter(const SiteRouter* router) { router_ = router; }

    // Asked before a name is registered: true refuses it (the blocklist, the desk's
    // bans; the game reads "fail", as for a taken name). Told of each registration with
    // the client's address. Set before serving; either may be empty.
    using NameTest = std::function<bool(const std::string& name)>;
    using RegistrationNote = std::function<void(const std::string& name, const std::string& address)>;
    void setRegistrationHooks(NameTest refuses, RegistrationNote registered) {
        refusesName_ = std::move(refuses);
        registered_ = std::move(registered);
    }

    // False only for the list, which a store that reads from memory answers at once;
    // everything else may wait long (a write for its sync, a page file for the disk),
    // and the HTTP front runs it off its socket threads.
    static bool mayWaitForStore(const Request& request);

private:
    Reply handleScript(const Request& request) const;

    Reply nameCheck(const RequestFields& fields, const std::string& address) const;
    Reply insertRanking(const RequestFields& fields) const;
    Reply loadRanking(const RequestFields& fields) const;

    RankingStore& store_;
    MaintenanceSettings maintenance_;
    const SiteRouter* router_ = nullptr;
    NameTest refusesName_;
    RegistrationNote registered_;
};

}  // namespace ranking
