// Tickets for the games to come. The ranking server's new-game script hands out a seed
// and a ticket it signed for one game; the game asks for the next one ahead of time (at
// start-up and when a game starts, for the game after), so a game never waits for the
// network to start. With no ticket in hand (offline, a server without the script, any
// failure) a game deals from a local seed and simply cannot be proven; a failed request
// is one log line and changes nothing else. The script is the server's own
// (ranking::kNewGamePath).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tickets {

// The longest ticket a server may hand out, and its characters: A-Z a-z 0-9 . _ -
inline constexpr std::size_t kMaxTicketLength = 256;

struct TicketReply {
    std::uint32_t seed = 0;
    std::string ticket;
};

// "<seed> <ticket>", one line (a final newline is allowed): the seed in decimal
// 0..4294967295, the ticket of the characters above. Nothing for any other reply.
std::optional<TicketReply> parseTicketReply(std::string_view body);

// Asks the ranking server for a ticket, unless one is in hand or on its way, or this
// run asks for none (only the launched app does; a replay never).
void askForNextTicket();

}  // namespace tickets
