// What the ranking accepts as a player name and as a score.
//
// Names are typed on the game's own keyboard: digits, the ten symbols of its shifted
// top row and ASCII letters, 4 to 12 of them. Scores are whole numbers from 0 to
// kMaxScore: a merge scores 2^n with n at most about 25, so no honest game comes near
// a billion; anything above is refused as impossible.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ranking {

inline constexpr std::size_t kMinNameLength = 4;
inline constexpr std::size_t kMaxNameLength = 12;
inline constexpr std::int64_t kMaxScore = 1'000'000'000;

// True for one character that the game's keyboard can type.
bool isKeyboardCharacter(char c);

// True for a name the game could have sent: 4 to 12 keyboard characters.
bool isValidPlayerName(std::string_view name);

// The score as a number when the text is plain decimal digits (no sign, no blanks)
// with a value from 0 to kMaxScore; nothing otherwise.
std::optional<std::int64_t> parseScore(std::string_view text);

}  // namespace ranking
