/*
 * Translates between key codes, typed characters and key names. Both directions rest on the order
 * of KeyCode: the special keys come first, in table order, while digits and letters each form an
 * unbroken run reached by adding an offset.
 */
#include "engine/keys.h"

namespace engine {

namespace {
// The index in this table is the key's code, so "return" is code 2; reordering one side alone
// breaks both lookups.
constexpr std::string_view kSpecialNames[] = {"back", "other", "return", "backspace", "space"};
constexpr int kSpecialCount = static_cast<int>(std::size(kSpecialNames));

KeyCode offset(KeyCode first, int by) { return static_cast<KeyCode>(static_cast<int>(first) + by); }
}  // namespace

KeyCode keyForCharacter(char c) {
    if (c >= '0' && c <= '9') return offset(KeyCode::Digit0, c - '0');
    if (c >= 'a' && c <= 'z') return offset(KeyCode::A, c - 'a');
    if (c >= 'A' && c <= 'Z') return offset(KeyCode::A, c - 'A');
    return KeyCode::Other;
}

std::optional<KeyCode> keyNamed(std::string_view name) {
    for (int i = 0; i < kSpecialCount; ++i)
        if (name == kSpecialNames[i]) return static_cast<KeyCode>(i);
    // Stricter than keyForCharacter: "a" is a name, "A" is not.
    if (name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'a' && name[0] <= 'z')))
        return keyForCharacter(name[0]);
    return std::nullopt;
}

std::string keyName(KeyCode key) {
    const int code = static_cast<int>(key);
    if (code < kSpecialCount) return std::string(kSpecialNames[code]);
    if (key >= KeyCode::Digit0 && key <= KeyCode::Digit9)
        return std::string(1, static_cast<char>('0' + (code - static_cast<int>(KeyCode::Digit0))));
    return std::string(1, static_cast<char>('a' + (code - static_cast<int>(KeyCode::A))));
}

}  // namespace engine
