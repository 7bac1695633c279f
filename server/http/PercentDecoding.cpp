/*
 * Decodes percent escapes in one pass from left to right, so decoded bytes are never decoded
 * again: "%2541" becomes "%41".
 */
#include "server/http/PercentDecoding.h"

namespace ranking {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text, BrokenEscape broken) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text; the bound is tested before either is read, and -1
        // marks a missing or invalid digit.
        int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (broken == BrokenEscape::Refuse) {
            return std::nullopt;
        } else {
            // Only the "%" is consumed here, so the characters after it are read afresh: "%%41"
            // kept becomes "%A".
            decoded.push_back('%');
        }
    }
    return decoded;
}

}  // namespace ranking
