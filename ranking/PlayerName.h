// What a player name is, for the game that types it and the ranking server that accepts
// it: 4 to 12 characters of the game's own keyboard, which has the digits, the ASCII
// letters and the ten symbols of its shifted top row.
#pragma once

#include <string_view>

namespace ranking {

inline constexpr int kMinNameLength = 4;
inline constexpr int kMaxNameLength = 12;
// The symbols of the keyboard's shifted top row.
inline constexpr std::string_view kKeyboardSymbols = "!@#$^*~-[]";

// True for one character that the game's keyboard can type.
constexpr bool isKeyboardCharacter(char c) {
    if (c >= '0' && c <= '9') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    return kKeyboardSymbols.find(c) != std::string_view::npos;
}

// True for a name the game could have sent: 4 to 12 keyboard characters.
constexpr bool isValidPlayerName(std::string_view name) {
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return false;
    for (char c : name)
        if (!isKeyboardCharacter(c)) return false;
    return true;
}

}  // namespace ranking
