#include "server/http/RequestLog.h"

#include <cstdio>

namespace ranking {

namespace {

constexpr std::size_t kMaxLoggedBytes = 200;

std::string printable(const std::string& text) {
    if (text.empty()) return "-";  // a request too broken to have one
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == kMaxLoggedBytes) {
            shown += "...";
            break;
        }
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x21 || byte > 0x7e || byte == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(byte));
        }
    }
    return shown;
}

}  // namespace

std::string requestLogLine(const std::string& method, const std::string& path, int status, double milliseconds) {
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.2fms", milliseconds);
    return printable(method) + " " + printable(path) + " " + std::to_string(status) + " " + timing;
}

}  // namespace ranking
