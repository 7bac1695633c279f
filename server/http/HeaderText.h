// The small text rules of HTTP header values that several readers share.
#pragma once

#include <string_view>

namespace ranking {

// A header value or list element without the spaces and tabs HTTP allows around it.
inline std::string_view withoutOptionalWhitespace(std::string_view text) {
    auto optional = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && optional(text.front())) text.remove_prefix(1);
    while (!text.empty() && optional(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace ranking
