#include "server/FormBody.h"

namespace ranking {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> decodeFormText(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;  // "%" needs two digits after it
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

std::optional<FormFields> parseFormBody(std::string_view body) {
    FormFields fields;
    if (body.empty()) return fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        std::size_t equals = pair.find('=');
        if (pair.empty() || equals == std::string_view::npos) return std::nullopt;
        auto key = decodeFormText(pair.substr(0, equals));
        auto value = decodeFormText(pair.substr(equals + 1));
        if (!key || !value || key->empty()) return std::nullopt;
        if (!fields.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
        start = end + 1;
    }
    return fields;
}

}  // namespace ranking
