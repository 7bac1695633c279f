/*
 * Checks the form of a name key and hashes it with OpenSSL, refusing text of any other form before
 * it is hashed.
 */
#include "server/verify/NameKey.h"

#include <openssl/evp.h>

#include <algorithm>

#include "server/verify/HexText.h"

namespace ranking {

bool isNameKey(std::string_view key) {
    return key.size() == kNameKeyDigits &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> nameKeyHash(std::string_view key) {
    if (!isNameKey(key)) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digits are hashed as text; decoding them to 16 bytes first would change every hash.
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::nullopt;
    return hexText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace ranking
