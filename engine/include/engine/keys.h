// Keys as the game knows them: the device's back key, and the keys of a physical
// keyboard that a scene can act on. Each has a short name ("back", "return",
// "backspace", "space", "0".."9", "a".."z") for scripts and logs; the platform maps
// its own key codes onto these, and every other key arrives as Other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class KeyCode {
    Back,
    Other,
    Return,
    Backspace,
    Space,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};

// The key of a digit 0..9 or a lower- or upper-case letter; Other for any other character.
KeyCode keyForCharacter(char c);
// The key with this name, nothing for an unknown name. Names are lower case.
std::optional<KeyCode> keyNamed(std::string_view name);
// The name of a key ("other" for Other).
std::string keyName(KeyCode key);

}  // namespace engine
