// The log keeps every line so tests and the headless dump can read what the game said.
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
}  // namespace

void log(const char* tag, const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines().push_back({tag ? tag : "", buffer});
    if (!muted) std::fprintf(stderr, "[%s] %s\n", tag ? tag : "", buffer);
}

const std::vector<LogLine>& logLines() { return lines(); }
void clearLog() { lines().clear(); }
void setLogMuted(bool m) { muted = m; }

}  // namespace engine
