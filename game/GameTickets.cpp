/*
 * Keeps at most one server-signed ticket ready in the shared SingleTon. askForNextTicket posts a
 * request, onTicketReply receives the answer, and parseTicketReply decides whether it is well
 * formed. Three shared flags steer this: ticketsWanted allows asking, while ticketRequestOut and
 * ticketInHand each hold back a second request.
 */
#include "game/GameTickets.h"

#include <charconv>

#include "engine/engine.h"
#include "game/ScriptPaths.h"
#include "game/Settings.h"
#include "state/SingleTon.h"

namespace tickets {
namespace {
bool isTicketCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

void onTicketReply(engine::HttpResponse* response) {
    SingleTon* shared = SingleTon::getInstance();
    if (!shared) return;
    // Cleared before the response is looked at, so after a failed or malformed reply the next
    // askForNextTicket can post again.
    shared->ticketRequestOut = false;
    if (!response) return;
    std::optional<TicketReply> reply;
    if (response->succeeded) reply = parseTicketReply(response->body);
    if (!reply) {
        const std::string why = !response->succeeded ? response->errorText : "a reply that is not a seed and a ticket";
        engine::log(kGameLogTag, "no ticket for the next game (%s): it deals from a local seed", why.c_str());
        return;
    }
    shared->ticketInHand = true;
    shared->nextTicket = {reply->seed, std::move(reply->ticket)};
    shared->ticketsOffered = true;
}
}  // namespace

std::optional<TicketReply> parseTicketReply(std::string_view body) {
    // Takes off one LF and then one CR, so a CRLF ending goes too; a second newline stays and
    // fails the character check.
    if (body.ends_with("\n")) body.remove_suffix(1);
    if (body.ends_with("\r")) body.remove_suffix(1);
    const std::size_t blank = body.find(' ');
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    const std::string_view seedText = body.substr(0, blank);
    const std::string_view ticket = body.substr(blank + 1);

    std::uint32_t seed = 0;
    if (seedText.size() > 1 && seedText[0] == '0') return std::nullopt;  // one spelling per number
    // from_chars takes no sign here and reports 4294967296 as out of range; the check of end
    // refuses a seed such as 12x.
    const auto [end, error] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    if (error != std::errc() || end != seedText.data() + seedText.size()) return std::nullopt;

    if (ticket.empty() || ticket.size() > kMaxTicketLength) return std::nullopt;
    for (char c : ticket)
        if (!isTicketCharacter(c)) return std::nullopt;
    return TicketReply{seed, std::string(ticket)};
}

void askForNextTicket() {
    SingleTon* shared = SingleTon::getInstance();
    if (!shared || !shared->ticketsWanted || shared->ticketInHand || shared->ticketRequestOut) return;
    // Set before the post, so another call made while the request is out returns early.
    shared->ticketRequestOut = true;
    // An empty body: a ticket is for a game, not for a name. Tied to no scene, as the
    // ticket is for whichever game comes next.
    engine::httpClient().post(gameSettings().rankingBaseUrl + ranking::kNewGamePath, std::string(),
                              [](engine::HttpClient*, engine::HttpResponse* response) { onTicketReply(response); });
}

}  // namespace tickets
