#include "server/verify/Base64Url.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace ranking {

namespace {

bool isBase64UrlCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

// OpenSSL speaks the standard alphabet with padding; the two differ in two characters
// and the trailing '='.
std::string base64UrlEncode(std::string_view bytes) {
    std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
    int written = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    std::string encoded(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(std::max(written, 0)));
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    std::replace(encoded.begin(), encoded.end(), '+', '-');
    std::replace(encoded.begin(), encoded.end(), '/', '_');
    return encoded;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), isBase64UrlCharacter)) return std::nullopt;
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    std::size_t padding = (4 - standard.size() % 4) % 4;
    standard.append(padding, '=');
    std::vector<unsigned char> bytes(3 * (standard.size() / 4) + 1);
    int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                  static_cast<int>(standard.size()));
    if (decoded < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t length = static_cast<std::size_t>(decoded) - padding;
    std::string result(reinterpret_cast<const char*>(bytes.data()), length);
    // Only the canonical form: the unused low bits of the last character must be zero,
    // so one ticket has exactly one spelling.
    if (base64UrlEncode(result) != text) return std::nullopt;
    return result;
}

}  // namespace ranking
