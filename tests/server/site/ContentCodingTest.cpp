// Which stored form of a site file a client's Accept-Encoding gets, and the validators
// of conditional requests: weights, "*", refusals, garbage, tags and dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/site/ContentCoding.h"
#include "server/site/Validators.h"

namespace {

using ranking::ContentCoding;

// Each row pairs a header with the siblings on disk and names the form that must be chosen. At
// equal weight Brotli goes first whatever the order in the header: "gzip, deflate, br" and "BR,
// GZip" both give Brotli. A missing weight counts as 1, so "br;q=0.5, gzip" gives gzip.
TEST(ContentCoding, TheBestAcceptedStoredFormWins) {
    struct Case {
        std::string acceptEncoding;
        ranking::StoredCodings stored;
        ContentCoding expected;
    };
    // The first flag is gzip and the second Brotli, so {true, false} is a file with only a .gz
    // sibling.
    const ranking::StoredCodings both{true, true};
    const ranking::StoredCodings gzipOnly{true, false};
    const ranking::StoredCodings none{false, false};
    // An unreadable entry drops out alone: "br;q=1.5, gzip" still gives gzip, while "br;q=2" by
    // itself leaves the plain file. "*" speaks only for codings not named, so "br;q=0, *" gives
    // gzip. Identity outweighs a sibling only when it is listed: "identity;q=1, br;q=0.5" gives
    // the plain file, yet "br;q=0.001" alone still gives Brotli.
    const std::vector<Case> cases = {
        {"", both, ContentCoding::Identity},
        {"gzip, deflate, br", both, ContentCoding::Brotli},  // Chromium's
        {"gzip, deflate, br, zstd", both, ContentCoding::Brotli},
        {"gzip, deflate", both, ContentCoding::Gzip},
        {"gzip, deflate, br", gzipOnly, ContentCoding::Gzip},
        {"br", none, ContentCoding::Identity},
        {"br;q=0.5, gzip;q=0.8", both, ContentCoding::Gzip},
        {"br;q=0.5, gzip", both, ContentCoding::Gzip},
        {"br;q=0, gzip;q=0", both, ContentCoding::Identity},
        {"BR, GZip", both, ContentCoding::Brotli},
        {"x-gzip", both, ContentCoding::Gzip},
        {"br ; q=0.9", both, ContentCoding::Brotli},
        {"*", both, ContentCoding::Brotli},
        {"*;q=0.5", gzipOnly, ContentCoding::Gzip},
        {"*;q=0", both, ContentCoding::Identity},  // nothing acceptable: the file itself all the same
        {"br;q=0, *", both, ContentCoding::Gzip},
        {"identity", both, ContentCoding::Identity},
        {"identity;q=1, br;q=0.5", both, ContentCoding::Identity},
        {"identity;q=0, gzip;q=0.1", both, ContentCoding::Gzip},
        {"br;q=2", both, ContentCoding::Identity},      // a weight over 1 is unreadable
        {"br;q=1.5, gzip", both, ContentCoding::Gzip},
        {"br;q=0.1234", both, ContentCoding::Identity},  // four decimals
        {"br;q=abc", both, ContentCoding::Identity},
        {"br;level=5", both, ContentCoding::Identity},
        {"br;q=", both, ContentCoding::Identity},
        {"br;q=0.001", both, ContentCoding::Brotli},
        {";;;,,,", both, ContentCoding::Identity},
        {"\x01\xff garbage \"br\"", both, ContentCoding::Identity},
        {"b r", both, ContentCoding::Identity},
        {std::string(10000, ','), both, ContentCoding::Identity},
        {"gzip,br", both, ContentCoding::Brotli},
        {"  gzip  ,\tbr  ", both, ContentCoding::Brotli},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::chooseContentCoding(c.acceptEncoding, c.stored), c.expected)
            << "'" << c.acceptEncoding << "' gzip " << c.stored.gzip << " br " << c.stored.brotli;
    }
}

TEST(SiteValidators, TagsDatesAndConditionsDecideA304) {
    // The last two values are the modification time, 1700000000 seconds and 5 nanoseconds; the
    // seconds are what the date checks below rest on.
    ranking::FileIdentity file{2049, 1234, 657000, 1700000000, 5};
    const std::string tag = ranking::entityTag(file, "");
    const std::string brotliTag = ranking::entityTag(file, "br");
    EXPECT_NE(tag, brotliTag) << "each stored form has a tag of its own";
    // One nanosecond is the whole difference, so a file rewritten within the same second must
    // still get a new tag, which a date in whole seconds could not show.
    ranking::FileIdentity changed = file;
    changed.modifiedNanoseconds = 6;
    EXPECT_NE(ranking::entityTag(changed, ""), tag) << "a rebuilt file gets a new tag";

    const std::string modified = ranking::httpDate(file.modifiedSeconds);
    EXPECT_EQ(modified, "Tue, 14 Nov 2023 22:13:20 GMT");
    struct Case {
        std::string name;
        std::string ifNoneMatch;
        std::string ifModifiedSince;
        bool current;
    };
    // A tag in the request settles the matter alone: "other" with the matching date is not
    // current. Without a tag, the copy is current when the date given is not before the file's, so
    // 22:13:19 fails by one second against 22:13:20. Whatever cannot be read counts as not
    // current, which costs a full reply but never leaves a client with an old copy.
    const std::vector<Case> cases = {
        {"no validators", "", "", false},
        {"the same tag", tag, "", true},
        {"the same tag, weak", "W/" + tag, "", true},
        {"one of a list", "\"other\", " + tag + " ,\"third\"", "", true},
        {"any tag", "*", "", true},
        {"another form's tag", brotliTag, "", false},
        {"another tag", "\"other\"", "", false},
        {"a tag without quotes", tag.substr(1, tag.size() - 2), "", false},
        {"garbage tag", "\x01\x02", "", false},
        {"the tag wins over the date", "\"other\"", modified, false},
        {"the same date", "", modified, true},
        {"a later date", "", "Wed, 15 Nov 2023 00:00:00 GMT", true},
        {"an earlier date", "", "Tue, 14 Nov 2023 22:13:19 GMT", false},
        {"a date in another form", "", "Tuesday, 14-Nov-23 22:13:20 GMT", false},
        {"a date with extra text", "", modified + " x", false},
        {"a month that is none", "", "Tue, 14 Foo 2023 22:13:20 GMT", false},
        {"garbage date", "", "yesterday", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::clientCopyIsCurrent(c.ifNoneMatch, c.ifModifiedSince, tag, file.modifiedSeconds), c.current)
            << c.name;
    }
    // Parsing must undo httpDate() exactly, since clients send back the very text they were given.
    EXPECT_EQ(ranking::parseHttpDate(modified), file.modifiedSeconds);
}

}  // namespace
