#include "server/Score.h"

namespace ranking {

namespace {
// More digits than this cannot be at most kMaxScore (leading zeros aside, which we
// do not need to accept at any length).
constexpr std::size_t kMaxScoreDigits = 10;
}  // namespace

std::optional<std::int64_t> parseScore(std::string_view text) {
    if (text.empty() || text.size() > kMaxScoreDigits) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');  // at most 10 digits: no overflow in 64 bits
    }
    if (value > kMaxScore) return std::nullopt;
    return value;
}

}  // namespace ranking
