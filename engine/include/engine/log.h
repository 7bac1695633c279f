// Log: printf-style lines with a tag. Lines go to standard error (unless muted) and the
// latest ones (at least kKeptLogLines or kKeptLogBytes of text, at most a quarter more)
// are kept in memory so that tests and the headless dump can read them. Control bytes in a
// line (from a file, a reply or the command line) are written escaped: "\n", "\x1b".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LogLine {
    std::string tag;
    std::string text;
};

// Writes one line under `tag`.
void log(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// `text` with its control bytes (0x00-0x1f, 0x7f) as "\n", "\r", "\t" or "\xNN";
// every other byte, UTF-8 included, as it is.
std::string escapeControlBytes(std::string_view text);

inline constexpr std::size_t kKeptLogLines = 20000;
inline constexpr std::size_t kKeptLogBytes = 1u << 20;

// The kept lines, oldest first.
const std::vector<LogLine>& logLines();
// Lines written since the last clearLog() that are no longer kept.
std::size_t droppedLogLines();
void clearLog();
// Muting keeps lines off standard error; they are still kept.
void setLogMuted(bool muted);
// While set, lines written on the calling thread go nowhere at all (a game replayed to
// check it says nothing a player should read). Other threads log as before.
void setThreadLogSilenced(bool silenced);

}  // namespace engine
