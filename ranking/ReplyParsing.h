// Reading the ranking server's plain-text replies and writing the request body.
// Plain functions with no engine state, so they can be fed any bytes at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rankreply {

// Longest line (or list field) kept from a reply; the rest of it is dropped.
inline constexpr std::size_t kMaxReplyLine = 255;
// Records a list reply can fill: entries 1..99; more are ignored.
inline constexpr int kMaxRecords = 99;

// A name-check or upload reply cut at its newlines.
struct SplitReply {
    std::string lastCompleteLine;  // the last line that ended with a newline
    std::string trailingText;      // what follows the last newline (empty if none)
};

// Reply text as it may be shown (a label or a message box): its first kMaxReplyLine
// bytes, so no reply, however long, becomes a huge label.
std::string shownReplyText(std::string_view text);

// Splits on 0x0A only; every other byte (0x0D and blanks too) belongs to the line.
SplitReply splitReplyLines(std::string_view body);

// A top-list reply: records "name score\n" followed by the player's rank, no newline.
struct RankingList {
    std::string names[kMaxRecords + 1];   // entry 0 unused
    std::string scores[kMaxRecords + 1];  // entry 0 takes a score line without a name
    std::string rankText;                 // the player's own rank, as it came
};

// Longest score a list may show: the digits of a 32-bit score.
inline constexpr std::size_t kMaxListedScore = 10;

// A blank starts the next record (its name is the text before), a newline ends the
// record's score. Scores stay text. A name that is not 1 to 12 characters of the
// on-screen keyboard (ranking/PlayerName.h), or a score that is not 1 to kMaxListedScore digits, is no
// player's: that field stays empty (its record keeps its place).
RankingList parseRankingList(std::string_view body);

// The rank text as a decimal number: leading white space, an optional sign, digits;
// 0 when no digit follows. Out-of-range values saturate.
int rankNumber(std::string_view rankText);

// A form value: the keyboard's characters (ranking/PlayerName.h) byte for byte, any other byte as %XX, so a name
// can never add or change a field of the form.
std::string encodeFormValue(std::string_view value);
// "UserName=%s&UserScore=%d" with the name encoded as above.
std::string rankingRequestBody(std::string_view userName, int userScore);
// The fields a server that takes proofs reads beside those: "&Proof=<field>" when there
// is a proof, "&UserKey=<key>" when there is a key (both of URL-safe characters).
std::string proofFields(std::string_view proofField, std::string_view userKey);

}  // namespace rankreply
