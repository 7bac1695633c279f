// The one log line written per request: when, from whom, what, how it ended, how much
// and how long. Plain text for a person, or one JSON object a line for a log shipper.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ranking {

enum class LogFormat { Text, Json };

struct RequestRecord {
    std::chrono::system_clock::time_point time;  // when the reply was ready
    std::string client;                          // the client's address (behind a trusted proxy, the proxied one)
    std::string method;
    std::string path;
    int status = 0;
    std::size_t bytes = 0;      // of the reply's body as sent
    double milliseconds = 0.0;  // in the request handling
};

// Text: "2026-12-25T08:01:16.123Z 203.0.113.7 POST /Ranking/Quarvo_loadRanking.php 200 12 0.42ms"
// Json: {"time":"2026-12-25T08:01:16.123Z","client":"203.0.113.7","method":"POST",
//        "path":"/Ranking/Quarvo_loadRanking.php","status":200,"bytes":12,"ms":0.42}
// Method and path come from the client, so in both forms control and non-ASCII bytes
// are written as \xNN and both are cut short: a request can never forge or flood log
// lines. An empty field reads "-".
std::string requestLogLine(const RequestRecord& record, LogFormat format);

// "2026-12-25T08:01:16.123Z": UTC, to the millisecond.
std::string isoTime(std::chrono::system_clock::time_point time);

}  // namespace ranking
