// The request log line in both forms: every field where an operator's tools expect it,
// and what a client sent never able to break a line or a JSON object.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/http/RequestLog.h"

namespace {

using ranking::LogFormat;
using ranking::RequestRecord;

// 2026-12-25T08:01:16.123Z
const std::chrono::system_clock::time_point kNoon =
    std::chrono::system_clock::time_point(std::chrono::milliseconds(1798185676123LL));

// One table drives both tests: requestLogLine renders each record as text, compared whole, and as
// JSON, parsed and compared field by field. All records share the time kNoon, so the expected time
// is the same everywhere.
struct Logged {
    const char* name;
    RequestRecord record;
    std::string text;      // the text form
    std::string jsonPath;  // the path as a JSON reader reads it back
};

// The path is escaped before either form is built, so a JSON reader gets back the escaped path and
// not the raw one. Line breaks, blanks, backslashes and non-ASCII bytes become \xNN; a quote stays
// as it is, which leaves its escaping to the JSON form. Empty methods and paths become "-". The
// flooded path of 501 characters is cut to its first 200, the slash and 199 letters, plus "...".
std::vector<Logged> loggedRequests() {
    const std::string list = "/Ranking/Quarvo_loadRanking.php";
    return {
        {"Plain", {kNoon, "203.0.113.7", "POST", list, 200, 9, 0.42},
         "2026-12-25T08:01:16.123Z 203.0.113.7 POST " + list + " 200 9 0.42ms", list},
        {"Ipv6Client", {kNoon, "2001:db8::1", "GET", "/", 304, 0, 0.05},
         "2026-12-25T08:01:16.123Z 2001:db8::1 GET / 304 0 0.05ms", "/"},
        {"ForgedLineBreak", {kNoon, "10.0.0.1", "GET", "/a\r\nPOST /b 200", 404, 9, 0.01},
         "2026-12-25T08:01:16.123Z 10.0.0.1 GET /a\\x0D\\x0APOST\\x20/b\\x20200 404 9 0.01ms",
         "/a\\x0D\\x0APOST\\x20/b\\x20200"},
        {"QuoteAndBackslash", {kNoon, "10.0.0.1", "GET", "/\"}\\", 404, 9, 0.01},
         "2026-12-25T08:01:16.123Z 10.0.0.1 GET /\"}\\x5C 404 9 0.01ms", "/\"}\\x5C"},
        {"NonAscii", {kNoon, "10.0.0.1", "GET", "/\xEC\x84\x9C", 404, 9, 0.01},
         "2026-12-25T08:01:16.123Z 10.0.0.1 GET /\\xEC\\x84\\x9C 404 9 0.01ms", "/\\xEC\\x84\\x9C"},
        {"RefusedBeforeAHead", {kNoon, "10.0.0.1", "", "", 408, 8, 0.0},
         "2026-12-25T08:01:16.123Z 10.0.0.1 - - 408 8 0.00ms", "-"},
        {"FloodedPath", {kNoon, "10.0.0.1", "GET", "/" + std::string(500, 'a'), 431, 8, 0.0},
         "2026-12-25T08:01:16.123Z 10.0.0.1 GET /" + std::string(199, 'a') + "... 431 8 0.00ms",
         "/" + std::string(199, 'a') + "..."},
    };
}

void PrintTo(const Logged& logged, std::ostream* out) { *out << logged.name; }

class RequestLogTest : public ::testing::TestWithParam<Logged> {};

TEST_P(RequestLogTest, TextLineHasEveryFieldInOrder) {
    EXPECT_EQ(ranking::requestLogLine(GetParam().record, LogFormat::Text), GetParam().text);
}

TEST_P(RequestLogTest, JsonLineReadsBackAsOneObject) {
    const RequestRecord& record = GetParam().record;
    std::string line = ranking::requestLogLine(record, LogFormat::Json);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // With exceptions off, a line that does not parse gives a discarded value, which the is_object
    // check below turns into a plain failure.
    auto object = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(object.is_object()) << line;
    EXPECT_EQ(object["time"], "2026-12-25T08:01:16.123Z");
    EXPECT_EQ(object["client"], record.client);
    EXPECT_EQ(object["path"], GetParam().jsonPath);
    EXPECT_EQ(object["status"], record.status);
    EXPECT_EQ(object["bytes"], record.bytes);
    // The tolerance is half of the last of two decimals, so a time rounded to hundredths of a
    // millisecond passes.
    EXPECT_NEAR(object["ms"].get<double>(), record.milliseconds, 0.005);
}

// The name becomes the end of the test's name, as in TextLineHasEveryFieldInOrder/Plain, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, RequestLogTest, ::testing::ValuesIn(loggedRequests()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
