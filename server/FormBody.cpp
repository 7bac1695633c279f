/*
 * Splits a form body at "&" and each pair at its first "=", then decodes both halves. The split
 * comes before the decoding, so an escaped "&" or "=" stays part of its text.
 */
#include "server/FormBody.h"

#include <algorithm>

#include "server/http/PercentDecoding.h"

namespace ranking {

std::optional<std::string> decodeFormText(std::string_view text) {
    // A blank is sent as "+"; an escaped plus ("%2B") decodes to a plus after this.
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), '+', ' ');
    return percentDecoded(blanks, BrokenEscape::Refuse);
}

std::optional<FormFields> parseFormBody(std::string_view body) {
    FormFields fields;
    if (body.empty()) return fields;
    std::size_t start = 0;
    // The "<=" lets a trailing "&" count: "a=1&" leaves start at 4, the body's size, and the empty
    // pair found there refuses the body.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        std::size_t equals = pair.find('=');
        if (pair.empty() || equals == std::string_view::npos) return std::nullopt;
        auto key = decodeFormText(pair.substr(0, equals));
        auto value = decodeFormText(pair.substr(equals + 1));
        if (!key || !value || key->empty()) return std::nullopt;
        // emplace() leaves a known key alone and reports false, which catches the repeated field.
        if (!fields.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
        start = end + 1;
    }
    return fields;
}

}  // namespace ranking
