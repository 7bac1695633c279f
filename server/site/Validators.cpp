/*
 * Makes the entity tag and the date sent with a file, and checks those a client sends back. The
 * two checks meet in clientCopyIsCurrent, where a list of tags decides alone, even when none of
 * them matches. parseHttpDate reads the form httpDate writes; a date it turns down leaves the copy
 * counted as out of date, so the file is sent in full.
 */
#include "server/site/Validators.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "server/http/HeaderText.h"

namespace ranking {

namespace {

// The tag without a weak marker, quotes kept.
std::string_view opaque(std::string_view tag) {
    if (tag.size() >= 2 && tag[0] == 'W' && tag[1] == '/') tag.remove_prefix(2);
    return tag;
}

}  // namespace

std::string entityTag(const FileIdentity& file, const std::string& coding) {
    // Device 1, inode 42, size 4096 and a time of 255 s and 16 ns, sent as gzip, give
    // "1-2a-1000-ff.10-gzip", with the quotes as part of the tag.
    char text[128];
    std::snprintf(text, sizeof text, "\"%llx-%llx-%llx-%llx.%lx%s%s\"", static_cast<unsigned long long>(file.device),
                  static_cast<unsigned long long>(file.inode), static_cast<unsigned long long>(file.size),
                  static_cast<unsigned long long>(file.modifiedSeconds), static_cast<unsigned long>(file.modifiedNanoseconds),
                  coding.empty() ? "" : "-", coding.c_str());
    return text;
}

bool noneMatchHolds(const std::string& ifNoneMatch, const std::string& tag) {
    std::string_view rest(ifNoneMatch);
    if (withoutOptionalWhitespace(rest) == "*") return true;
    // A "*" counts only when it stands alone; inside a list it is compared like a tag, and it
    // cannot equal one from entityTag, which has quotes.
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view one = withoutOptionalWhitespace(rest.substr(0, comma));
        if (!one.empty() && opaque(one) == opaque(tag)) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

std::string httpDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char day[4] = {}, month[4] = {};
    int date = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // All seven fields can be read although "GMT" is missing; `used` then stays 0 and differs from
    // the length. It also differs when more text follows the date.
    if (std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d GMT%n", day, &date, month, &year, &hour, &minute,
                    &second, &used) != 7 ||
        static_cast<std::size_t>(used) != text.size())
        return std::nullopt;
    int monthIndex = -1;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, months[m]) == 0) monthIndex = m;
    bool knownDay = false;
    for (const char* d : days) knownDay = knownDay || std::strcmp(day, d) == 0;
    if (!knownDay || monthIndex < 0 || date < 1 || date > 31 || year < 1970 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so November 1994 is 94 and 10. timegm
    // takes the parts as UTC, where mktime would apply the local time zone.
    parts.tm_year = year - 1900;
    parts.tm_mon = monthIndex;
    parts.tm_mday = date;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return timegm(&parts);
}

bool clientCopyIsCurrent(const std::string& ifNoneMatch, const std::string& ifModifiedSince, const std::string& tag,
                         std::time_t modified) {
    if (!ifNoneMatch.empty()) return noneMatchHolds(ifNoneMatch, tag);
    if (ifModifiedSince.empty()) return false;
    std::optional<std::time_t> since = parseHttpDate(ifModifiedSince);
    // Equal times count as current, since the client sends back the Last-Modified date it was
    // given.
    return since && modified <= *since;
}

}  // namespace ranking
