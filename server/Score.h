// What the ranking accepts as a score: a whole number from 0 to kMaxScore. A merge
// scores 2^n with n at most about 25, so no honest game comes near a billion; anything
// above is refused as impossible. (What a name is, game and server share:
// ranking/PlayerName.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ranking {

inline constexpr std::int64_t kMaxScore = 1'000'000'000;

// The score as a number when the text is plain decimal digits (no sign, no blanks)
// with a value from 0 to kMaxScore; nothing otherwise.
std::optional<std::int64_t> parseScore(std::string_view text);

}  // namespace ranking
