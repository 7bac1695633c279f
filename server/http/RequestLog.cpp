/*
 * Turns a finished request's record into one log line, as text or JSON. Client, method and path
 * first pass through an escaping step that leaves only visible ASCII. The JSON form then quotes
 * that result, so its quoting relies on the escaping having run before.
 */
#include "server/http/RequestLog.h"

#include <cstdio>
#include <ctime>

namespace ranking {

namespace {

constexpr std::size_t kMaxLoggedBytes = 200;

std::string printable(const std::string& text) {
    if (text.empty()) return "-";  // a request too broken to have one
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The limit counts input bytes, not output: 200 bytes that all need escaping still give
        // 800 characters before the dots.
        if (i == kMaxLoggedBytes) {
            shown += "...";
            break;
        }
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // Space is escaped too, since it separates the fields of the text form. Escaping the
        // backslash keeps a client's literal "\x41" distinct from an escape written here.
        if (byte < 0x21 || byte > 0x7e || byte == '\\') {
            // Backslash, "x", two digits and the terminating null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(byte));
        }
    }
    return shown;
}

// A printable text as a JSON string: only the quote and the backslash need escaping.
std::string jsonString(const std::string& shown) {
    std::string quoted = "\"";
    for (char c : shown) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::string decimal(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", milliseconds);
    return text;
}

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto since = time.time_since_epoch();
    std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(since).count());
    auto millis = duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    // Casts and remainders round toward zero, so a time before 1970 can leave negative
    // milliseconds. At -1500 ms the parts are -1 s and -500 ms; borrowing a second gives -2 s and
    // 500 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    // The reentrant form fills a local struct, so threads logging at once share no buffer.
    gmtime_r(&seconds, &utc);
    char text[80];  // room for any year the type can hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string requestLogLine(const RequestRecord& record, LogFormat format) {
    std::string time = isoTime(record.time);
    std::string client = printable(record.client);
    std::string method = printable(record.method);
    std::string path = printable(record.path);
    std::string status = std::to_string(record.status);
    std::string bytes = std::to_string(record.bytes);
    std::string milliseconds = decimal(record.milliseconds);
    if (format == LogFormat::Json) {
        return "{\"time\":" + jsonString(time) + ",\"client\":" + jsonString(client) + ",\"method\":" +
               jsonString(method) + ",\"path\":" + jsonString(path) + ",\"status\":" + status + ",\"bytes\":" + bytes +
               ",\"ms\":" + milliseconds + "}";
    }
    return time + " " + client + " " + method + " " + path + " " + status + " " + bytes + " " + milliseconds + "ms";
}

}  // namespace ranking
