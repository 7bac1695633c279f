/*
 * Makes the key for a player's name from system randomness and checks the form of a key, such as
 * one loaded from the saved settings.
 */
#include "state/NameKey.h"

#include <unistd.h>

#include <cstdint>

#include "engine/log.h"
#include "state/SingleTon.h"

namespace {
constexpr std::size_t kKeyBytes = 16;
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

std::string makeNameKey() {
    std::uint8_t bytes[kKeyBytes];
    // getentropy reads the kernel's random source here and the browser's crypto in the page.
    if (getentropy(bytes, sizeof bytes) != 0) {
        engine::log(kGameLogTag, "no random bytes for the name's key: the name is registered without one");
        return {};
    }
    std::string key;
    key.reserve(2 * kKeyBytes);
    // High half first, so the byte 0x3a becomes "3a" and 16 bytes give 32 digits.
    for (std::uint8_t b : bytes) {
        key.push_back(kHexDigits[b >> 4]);
        key.push_back(kHexDigits[b & 15]);
    }
    return key;
}

// Capital hex digits are refused, since makeNameKey() writes none.
bool isNameKey(std::string_view text) {
    if (text.size() != 2 * kKeyBytes) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
