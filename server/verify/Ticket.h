// The ticket of a deal: the server hands out a board seed with a ticket, and a score
// proven later names the ticket, so the seed is read only from what the server signed.
//
// A ticket is "<payload>.<signature>", both base64url without padding (83 characters):
// the payload is a format byte, the seed (4 bytes), the time it was issued
// (milliseconds since the epoch, 8 bytes) and a random id (16 bytes), all big-endian;
// the signature is HMAC-SHA-256 over the payload's text under the server's secret.
// Nothing is stored when a ticket is issued: its id is written down only when a score
// uses it, and a ticket older than its lifetime is refused, so that list stays short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ranking {

inline constexpr std::size_t kMaxTicketLength = 256;

struct TicketFacts {
    std::uint32_t seed = 0;
    std::int64_t issuedAtMs = 0;
    std::string id;  // 32 lowercase hex digits
};

enum class TicketCheck { Good, Malformed, Forged, Expired };

struct ReadTicket {
    TicketCheck check = TicketCheck::Malformed;
    TicketFacts facts;  // filled in when the check is Good
};

class TicketSigner {
public:
    // `secret` is kept (its bytes are wiped when the signer goes).
    TicketSigner(std::string secret, std::int64_t lifetimeMs);
    ~TicketSigner();
    TicketSigner(const TicketSigner&) = delete;
    TicketSigner& operator=(const TicketSigner&) = delete;

    // A new ticket for a seed and an id from the system's random source; nothing only
    // when that source fails.
    struct Issued {
        std::uint32_t seed;
        std::string ticket;
    };
    std::optional<Issued> issue(std::int64_t nowMs) const;
    // The ticket of exactly these facts (the tests make old and odd tickets with it).
    std::string sign(const TicketFacts& facts) const;

    // Checks the signature before anything else is believed, then the age.
    ReadTicket read(std::string_view ticket, std::int64_t nowMs) const;

    // When a ticket issued at `issuedAtMs` stops being accepted.
    std::int64_t expiresAt(std::int64_t issuedAtMs) const { return issuedAtMs + lifetimeMs_; }

private:
    std::string signature(std::string_view payloadText) const;

    std::string secret_;
    std::int64_t lifetimeMs_;
};

// "seed ticket", the one line the new-game script answers.
std::string newGameReply(const TicketSigner::Issued& issued);

}  // namespace ranking
