// Bytes as lowercase hex digits, the form ids, keys and hashes take in the store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ranking {

std::string hexText(std::string_view bytes);

// The bytes of lowercase hex text; nothing for an odd length or another character.
std::optional<std::string> bytesOfHexText(std::string_view hex);

}  // namespace ranking
