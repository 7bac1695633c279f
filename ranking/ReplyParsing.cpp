#include "ranking/ReplyParsing.h"

#include <climits>

#include "ranking/PlayerName.h"

namespace rankreply {
namespace {

// A reply line that is filling up: bytes past the limit are dropped, never stored.
class LineBuffer {
public:
    void append(char byte) {
        if (text_.size() < kMaxReplyLine) text_.push_back(byte);
    }
    // Hands the collected text over and starts an empty line.
    std::string take() {
        std::string out;
        out.swap(text_);
        return out;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Shorter names than the entry takes may come from an older server; longer ones, or
// other characters, are no player's.
bool isListedName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(ranking::kMaxNameLength)) return false;
    for (char c : name)
        if (!ranking::isKeyboardCharacter(c)) return false;
    return true;
}

bool isListedScore(const std::string& score) {
    return !score.empty() && score.size() <= kMaxListedScore &&
           score.find_first_not_of("0123456789") == std::string::npos;
}

bool isFormSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string shownReplyText(std::string_view text) { return std::string(text.substr(0, kMaxReplyLine)); }

SplitReply splitReplyLines(std::string_view body) {
    SplitReply reply;
    LineBuffer line;
    for (char byte : body) {
        if (byte == '\n')
            reply.lastCompleteLine = line.take();
        else
            line.append(byte);
    }
    reply.trailingText = line.take();
    return reply;
}

RankingList parseRankingList(std::string_view body) {
    RankingList list;
    LineBuffer field;
    int record = 0;
    for (char byte : body) {
        if (byte == ' ') {
            // Counting goes on past the table so that later records stay ignored.
            if (record <= kMaxRecords) ++record;
            std::string name = field.take();
            if (record <= kMaxRecords) list.names[record] = isListedName(name) ? std::move(name) : std::string();
        } else if (byte == '\n') {
            std::string score = field.take();
            if (record <= kMaxRecords) list.scores[record] = isListedScore(score) ? std::move(score) : std::string();
        } else {
            field.append(byte);
        }
    }
    list.rankText = field.take();
    return list;
}

int rankNumber(std::string_view rankText) {
    std::size_t i = 0;
    while (i < rankText.size() && isFormSpace(rankText[i])) ++i;
    bool negative = false;
    if (i < rankText.size() && (rankText[i] == '+' || rankText[i] == '-')) {
        negative = rankText[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < rankText.size() && rankText[i] >= '0' && rankText[i] <= '9'; ++i) {
        value = value * 10 + (rankText[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string encodeFormValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char byte : value) {
        auto c = static_cast<unsigned char>(byte);
        // Every character the keyboard can type goes into a request as it is.
        if (ranking::isKeyboardCharacter(byte)) {
            out.push_back(byte);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string rankingRequestBody(std::string_view userName, int userScore) {
    return "UserName=" + encodeFormValue(userName) + "&UserScore=" + std::to_string(userScore);
}

namespace {
// Base64url and hex need no escaping; a value with any other byte (a hand-edited save)
// is left out rather than allowed to add a field.
bool isUrlSafe(std::string_view value) {
    for (unsigned char c : value)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-' && c != '_')
            return false;
    return true;
}
}  // namespace

std::string proofFields(std::string_view proofField, std::string_view userKey) {
    std::string fields;
    if (!proofField.empty() && isUrlSafe(proofField)) fields += "&Proof=" + std::string(proofField);
    if (!userKey.empty() && isUrlSafe(userKey)) fields += "&UserKey=" + std::string(userKey);
    return fields;
}

}  // namespace rankreply
