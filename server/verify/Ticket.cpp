/*
 * Issues and reads signed tickets without keeping a record of them. issue() draws random bytes,
 * packs them with the time into a fixed layout and signs the encoded text; read() recomputes that
 * signature from the text it received and unpacks the fields only when both agree. The packing and
 * unpacking offsets must change together, and a new layout needs a new format byte.
 */
#include "server/verify/Ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "proof/ProofCodec.h"
#include "server/verify/HexText.h"

namespace ranking {

namespace {

constexpr unsigned char kFormat = 1;
constexpr std::size_t kIdBytes = 16;
// 29 bytes, which make 39 base64url characters; with the dot and 43 for the 32-byte signature a
// ticket has 83.
constexpr std::size_t kPayloadBytes = 1 + 4 + 8 + kIdBytes;

// Highest byte first: with 4 bytes the shift runs 24, 16, 8, 0, so 0x01020304 is written as 01 02
// 03 04.
void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The caller makes sure that `at + bytes` lies within `in`. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the higher bits.
std::uint64_t bigEndianAt(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

// An id that does not decode as hex is replaced by 16 zero bytes.
std::string payloadBytes(const TicketFacts& facts) {
    std::string payload;
    payload += static_cast<char>(kFormat);
    putBigEndian(payload, facts.seed, 4);
    putBigEndian(payload, static_cast<std::uint64_t>(facts.issuedAtMs), 8);
    payload += bytesOfHexText(facts.id).value_or(std::string(kIdBytes, '\0'));
    return payload;
}

}  // namespace

TicketSigner::TicketSigner(std::string secret, std::int64_t lifetimeMs)
    : secret_(std::move(secret)), lifetimeMs_(lifetimeMs) {}

TicketSigner::~TicketSigner() { OPENSSL_cleanse(secret_.data(), secret_.size()); }

std::string TicketSigner::signature(std::string_view payloadText) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char*>(payloadText.data()), payloadText.size(), mac, &length);
    return std::string(reinterpret_cast<const char*>(mac), length);
}

std::string TicketSigner::sign(const TicketFacts& facts) const {
    std::string payloadText = encodeBase64Url(payloadBytes(facts));
    return payloadText + "." + encodeBase64Url(signature(payloadText));
}

std::optional<TicketSigner::Issued> TicketSigner::issue(std::int64_t nowMs) const {
    // The first 4 bytes become the seed and the other 16 the id.
    unsigned char random[4 + kIdBytes];
    if (RAND_bytes(random, sizeof random) != 1) return std::nullopt;
    TicketFacts facts;
    facts.seed = static_cast<std::uint32_t>(bigEndianAt(std::string_view(reinterpret_cast<char*>(random), 4), 0, 4));
    facts.issuedAtMs = nowMs;
    facts.id = hexText(std::string_view(reinterpret_cast<char*>(random) + 4, kIdBytes));
    return Issued{facts.seed, sign(facts)};
}

ReadTicket TicketSigner::read(std::string_view ticket, std::int64_t nowMs) const {
    ReadTicket result;
    if (ticket.size() > kMaxTicketLength) return result;
    auto dot = ticket.find('.');
    if (dot == std::string_view::npos) return result;
    std::string_view payloadText = ticket.substr(0, dot);
    auto payload = decodeBase64Url(payloadText, kMaxTicketLength);
    auto mac = decodeBase64Url(ticket.substr(dot + 1), kMaxTicketLength);
    // The exact length check keeps the fixed offsets below in range.
    if (!payload || !mac || payload->size() != kPayloadBytes) return result;
    std::string expected = signature(payloadText);
    // The sizes are compared first because CRYPTO_memcmp reads the same count from both sides; its
    // time does not depend on where they differ.
    if (mac->size() != expected.size() || CRYPTO_memcmp(mac->data(), expected.data(), expected.size()) != 0) {
        result.check = TicketCheck::Forged;
        return result;
    }
    // Signed by us: from here on the payload is believed. A format this server does
    // not write could only come from another build sharing the secret.
    if (static_cast<unsigned char>((*payload)[0]) != kFormat) return result;
    result.facts.seed = static_cast<std::uint32_t>(bigEndianAt(*payload, 1, 4));
    result.facts.issuedAtMs = static_cast<std::int64_t>(bigEndianAt(*payload, 5, 8));
    result.facts.id = hexText(std::string_view(*payload).substr(13, kIdBytes));
    // The last millisecond still counts: issued at 5000 with a lifetime of 1000, a ticket is good
    // at 6000 and expired at 6001.
    result.check = nowMs > expiresAt(result.facts.issuedAtMs) ? TicketCheck::Expired : TicketCheck::Good;
    return result;
}

std::string newGameReply(const TicketSigner::Issued& issued) {
    return std::to_string(issued.seed) + " " + issued.ticket;
}

}  // namespace ranking
