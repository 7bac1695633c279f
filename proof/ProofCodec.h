// The proof of one game as the ranking form carries it: the ticket the server gave for
// the game, a newline, then the game's action log, all in base64url without padding.
// The game never looks inside the ticket; the server never trusts anything but it.
//
// The codec is our own few lines rather than a library's because the browser build
// needs it too, and it is strict: a field that is cut, holds a character outside the
// base64url alphabet, leaves stray bits in its last character, decodes to more than
// kMaxProofBytes or has no newline is no proof at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct GameProof {
    std::string ticket;
    std::string actions;
};

// The most a proof may hold once decoded.
inline constexpr std::size_t kMaxProofBytes = 64 * 1024;

// `ticket` + "\n" + `actions`, in base64url without padding.
std::string encodeProof(std::string_view ticket, std::string_view actions);
// The ticket and the action log of a proof field; nullopt for anything that is not one.
std::optional<GameProof> decodeProof(std::string_view field);

// Plain base64url without padding, the halves of the codec above.
std::string encodeBase64Url(std::string_view bytes);
std::optional<std::string> decodeBase64Url(std::string_view text, std::size_t maxBytes);
