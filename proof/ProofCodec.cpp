/*
 * Turns a ticket and an action log into one piece of text and back. encodeProof joins the two and
 * hands the bytes to encodeBase64Url; decodeProof runs decodeBase64Url with the kMaxProofBytes
 * limit and splits the result. Each 3 bytes become 4 characters of 6 bits, and the decoder's
 * reverse table is built from the encoder's alphabet, so the two cannot drift apart. A failed
 * check ends in nullopt, without a reason.
 */
#include "proof/ProofCodec.h"

#include <array>
#include <cstdint>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> reverseAlphabet() {
    std::array<std::uint8_t, 256> values{};
    // Zero is the value of 'A', so unused slots need a mark of their own.
    for (auto& v : values) v = kNotInAlphabet;
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}
constexpr std::array<std::uint8_t, 256> kValues = reverseAlphabet();

// Bytes that `length` characters of base64 carry; 0 for a length no encoder makes.
std::size_t decodedLength(std::size_t length) {
    if (length % 4 == 1) return 0;
    // For 7 characters, one full group gives 3 bytes and the other 3 characters carry 2 more, 5 in
    // all.
    return length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1);
}
}  // namespace

std::string encodeBase64Url(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[group >> shift & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes stay zero, so the spare bits of the last character are zero, as
        // the decoder demands: the single byte 0x61 gives 24 and 16, "YQ".
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        text.push_back(kAlphabet[group >> 18 & 63]);
        text.push_back(kAlphabet[group >> 12 & 63]);
        if (rest == 2) text.push_back(kAlphabet[group >> 6 & 63]);
    }
    return text;
}

std::optional<std::string> decodeBase64Url(std::string_view text, std::size_t maxBytes) {
    // Checked before any work: a huge field costs nothing.
    if (text.size() > (maxBytes + 2) / 3 * 4 + 1) return std::nullopt;
    if (text.size() % 4 == 1) return std::nullopt;
    const std::size_t length = decodedLength(text.size());
    // The first check is rounded up to whole groups, this one is exact: with maxBytes 4, 8
    // characters pass the first but carry 6 bytes.
    if (length > maxBytes) return std::nullopt;

    std::string bytes;
    bytes.reserve(length);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text) {
        const std::uint8_t value = kValues[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) return std::nullopt;
        // At most 6 bits wait from earlier characters, so the mask drops only bits already written
        // out.
        bits = (bits << 6 | value) & 0xffffff;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<char>(bits >> bitCount & 0xff));
        }
    }
    // The bits left over must be zero, so each proof has exactly one spelling.
    if (bitCount > 0 && (bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;
    return bytes;
}

// The ticket must hold no newline, since decodeProof splits at the first one; the actions may hold
// any bytes.
std::string encodeProof(std::string_view ticket, std::string_view actions) {
    std::string bytes;
    bytes.reserve(ticket.size() + 1 + actions.size());
    bytes.append(ticket);
    bytes.push_back('\n');
    bytes.append(actions);
    return encodeBase64Url(bytes);
}

std::optional<GameProof> decodeProof(std::string_view field) {
    std::optional<std::string> bytes = decodeBase64Url(field, kMaxProofBytes);
    if (!bytes) return std::nullopt;
    const std::size_t newline = bytes->find('\n');
    if (newline == std::string::npos) return std::nullopt;
    GameProof proof;
    proof.ticket = bytes->substr(0, newline);
    proof.actions = bytes->substr(newline + 1);
    return proof;
}
