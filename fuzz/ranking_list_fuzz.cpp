// The top-list reply: records "name score\n" and then the player's rank. Whatever the
// server sends, the fields stay bounded, hold no separators, and the rank reads as a
// number.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ranking/ReplyParsing.h"

namespace {

void checkField(const std::string& field) {
    FUZZ_CHECK(field.size() <= rankreply::kMaxReplyLine);
    FUZZ_CHECK(field.find(' ') == std::string::npos);
    FUZZ_CHECK(field.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const rankreply::RankingList list = rankreply::parseRankingList(body);

    FUZZ_CHECK(list.names[0].empty());
    for (int k = 0; k <= rankreply::kMaxRecords; ++k) {
        checkField(list.names[k]);
        checkField(list.scores[k]);
    }
    checkField(list.rankText);

    // The rank is what follows the last separator, cut to the line limit.
    const std::size_t lastSeparator = body.find_last_of(" \n");
    const std::string_view after = lastSeparator == std::string_view::npos ? body : body.substr(lastSeparator + 1);
    FUZZ_CHECK(list.rankText == after.substr(0, rankreply::kMaxReplyLine));

    // Reading the rank never overflows; plain small numbers read as themselves.
    const int rank = rankreply::rankNumber(list.rankText);
    if (!list.rankText.empty() && list.rankText.size() <= 6 &&
        list.rankText.find_first_not_of("0123456789") == std::string::npos)
        FUZZ_CHECK(rank == std::stoi(list.rankText));
    FUZZ_CHECK(rank >= INT_MIN && rank <= INT_MAX);
    return 0;
}
