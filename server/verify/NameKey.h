// A player's name key: 128 random bits the game made when it registered the name, sent
// as 32 lowercase hex digits with the name check and every upload. The server keeps
// only its SHA-256 (enough for a random key of this size: nobody can guess one from
// its hash), so a copy of the store cannot be used to upload as anyone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ranking {

inline constexpr std::size_t kNameKeyDigits = 32;

// True for exactly 32 lowercase hex digits.
bool isNameKey(std::string_view key);

// The SHA-256 of the key's text, as 64 lowercase hex digits; nothing when the text is
// not a name key.
std::optional<std::string> nameKeyHash(std::string_view key);

}  // namespace ranking
