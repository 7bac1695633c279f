/*
 * Answers the operator's requests by turning form posts into store calls and their results into
 * plain text replies. A request enters through handle, which checks the peer, serves the two
 * read-only pages and then looks the path up in a table of POST actions. Each action checks its
 * form fields before it calls the store or the log, so a 400 means nothing was changed.
 */
#include "server/admin/AdminDesk.h"

#include "ranking/PlayerName.h"
#include "server/FormBody.h"
#include "server/Score.h"
#include "server/admin/Metrics.h"
#include "server/http/ClientAddress.h"

namespace ranking {

namespace {

constexpr std::chrono::milliseconds kHealthLimit{1000};

// Adds the line end itself, so callers pass the body without one.
Reply text(int status, const std::string& body) { return Reply{status, body + "\n"}; }

// A peer that does not parse as an address counts as not loopback, so it is refused when the desk
// is limited to this machine.
bool fromLoopback(const std::string& peer) {
    auto address = parseAddress(peer);
    return address && address->is_loopback();
}

// The form field, when the body is a well-formed form that has it.
std::optional<std::string> field(const Request& request, const std::string& name) {
    // The body is parsed again at each call, so an action with two fields parses it twice. A field
    // found with an empty value is returned as it is; actions that need text test for that
    // themselves.
    std::optional<FormFields> form = parseFormBody(request.body);
    if (!form) return std::nullopt;
    auto found = form->find(name);
    if (found == form->end()) return std::nullopt;
    return found->second;
}

// The answer for a moderation result that an action has no message of its own for.
Reply storeFailed() { return text(500, "the store failed; nothing changed"); }

}  // namespace

// Both the store and the registration log are kept by reference, so the log must outlive the desk
// too.
AdminDesk::AdminDesk(RankingStore& store, const RegistrationLog& registrations, bool loopbackOnly)
    : store_(store), registrations_(registrations), health_(store), loopbackOnly_(loopbackOnly) {}

Reply AdminDesk::handle(const Request& request) {
    // Comes before any look at the path, so a refused peer cannot tell which paths exist.
    if (loopbackOnly_ && !fromLoopback(request.peer)) {
        return text(403, "the admin listener answers this machine only");
    }
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (request.path == "/healthz" || request.path == "/metrics") {
        if (!get) return Reply{405, "GET only\n", "text/plain; charset=utf-8", {{"Allow", "GET, HEAD"}}};
        if (request.path == "/healthz") return health();
        return Reply{200, metrics().exposition(), "text/plain; version=0.0.4; charset=utf-8"};
    }
    using Action = Reply (AdminDesk::*)(const Request&);
    // A new POST action needs only a row here and a method of this signature; the method check
    // below then covers it as well.
    static const std::pair<const char*, Action> kActions[] = {
        {"/remove", &AdminDesk::remove},          {"/rename", &AdminDesk::rename},
        {"/ban", &AdminDesk::ban},                {"/registrations", &AdminDesk::listRegistrations},
        {"/backup", &AdminDesk::backup},
    };
    for (const auto& [path, action] : kActions) {
        // The path is compared before the method: a known path with the wrong method gets 405, an
        // unknown path gets 404 whatever the method.
        if (request.path != path) continue;
        if (request.method != "POST") return Reply{405, "POST only\n", "text/plain; charset=utf-8", {{"Allow", "POST"}}};
        return (this->*action)(request);
    }
    return text(404, "no such admin action: " + request.path);
}

Reply AdminDesk::health() {
    std::optional<std::string> problem = health_.problem(kHealthLimit);
    if (problem) return text(503, *problem);
    return text(200, "ok");
}

Reply AdminDesk::remove(const Request& request) {
    std::optional<std::string> name = field(request, "name");
    if (!name) return text(400, "remove needs name=NAME");
    switch (store_.removeName(*name)) {
        case ModerationResult::Done: return text(200, "removed " + *name);
        case ModerationResult::UnknownName: return text(404, "unknown name " + *name + "; nothing changed");
        default: return storeFailed();
    }
}

Reply AdminDesk::rename(const Request& request) {
    std::optional<std::string> name = field(request, "name");
    std::optional<std::string> to = field(request, "to");
    if (!name || !to) return text(400, "rename needs name=NAME&to=NEWNAME");
    // Only the new name is checked. The old one goes to the store as given, and one the store does
    // not know comes back as UnknownName.
    if (!isValidPlayerName(*to)) return text(400, *to + " is not a player name (4 to 12 keyboard characters)");
    switch (store_.renameName(*name, *to)) {
        case ModerationResult::Done: return text(200, "renamed " + *name + " to " + *to);
        case ModerationResult::UnknownName: return text(404, "unknown name " + *name + "; nothing changed");
        case ModerationResult::NameTaken: return text(409, *to + " is taken; nothing changed");
        default: return storeFailed();
    }
}

Reply AdminDesk::ban(const Request& request) {
    std::optional<std::string> pattern = field(request, "pattern");
    if (!pattern || pattern->empty()) return text(400, "ban needs pattern=PATTERN");
    if (pattern->size() > 64) return text(400, "a pattern is at most 64 characters");
    // A ban has no unknown or taken name to report, so every result but Done is treated as a store
    // failure.
    if (store_.banPattern(*pattern) != ModerationResult::Done) return storeFailed();
    return text(200, "banned " + *pattern + " (names already on the board stay; remove them by name)");
}

Reply AdminDesk::listRegistrations(const Request& request) {
    std::optional<std::string> count = field(request, "count");
    // A missing count, one that does not parse and one below 1 all end in the same 400. The lower
    // limit also keeps a negative number from turning into a huge one in the cast to size_t below.
    std::optional<std::int64_t> wanted = count ? parseScore(*count) : std::nullopt;
    if (!wanted || *wanted < 1) return text(400, "registrations needs count=N (1 or more)");
    std::string body;
    for (const Registration& entry : registrations_.latest(static_cast<std::size_t>(*wanted))) {
        body += entry.time + " " + entry.name + " " + entry.address + "\n";
    }
    // Built without text() because each entry already ends its own line; with no registrations the
    // body is empty.
    return Reply{200, body};
}

Reply AdminDesk::backup(const Request& request) {
    std::optional<std::string> file = field(request, "file");
    // A relative path would be resolved against the server's working directory, not the
    // operator's, so it is refused.
    if (!file || file->empty() || file->front() != '/') return text(400, "backup needs file=/ABSOLUTE/PATH");
    if (std::optional<std::string> failed = store_.backupTo(*file)) return text(500, *failed);
    return text(200, "backed up to " + *file);
}

}  // namespace ranking
