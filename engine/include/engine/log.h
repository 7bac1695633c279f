// Log: printf-style lines with a tag. Lines go to standard error (unless muted) and are
// kept in memory so that tests and the headless dump can read them.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct LogLine {
    std::string tag;
    std::string text;
};

// Writes one line under `tag`.
void log(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

const std::vector<LogLine>& logLines();
void clearLog();
// Muting keeps lines off standard error; they are still kept.
void setLogMuted(bool muted);

}  // namespace engine
