// The log keeps every line so tests and the headless dump can read what the game said.
// Lines often carry text from outside (a saved name, a reply, a file name), so every
// control byte is written as an escape here, where no caller can forget it: such text
// can never end a line early, forge another one or send commands to a terminal. The
// game's own lines hold no control bytes and come out exactly as written.
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
std::vector<LogLine>& lines() {
    static std::vector<LogLine> kept;
    return kept;
}
bool muted = false;
thread_local bool silenced = false;
}  // namespace

std::string escapeControlBytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

void log(const char* tag, const char* format, ...) {
    if (silenced) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LogLine line{escapeControlBytes(tag ? tag : ""), escapeControlBytes(buffer)};
    if (!muted) std::fprintf(stderr, "[%s] %s\n", line.tag.c_str(), line.text.c_str());
    lines().push_back(std::move(line));
}

const std::vector<LogLine>& logLines() { return lines(); }
void clearLog() { lines().clear(); }
void setLogMuted(bool m) { muted = m; }
void setThreadLogSilenced(bool s) { silenced = s; }

}  // namespace engine
