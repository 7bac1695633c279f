// The log keeps every line so tests and the headless dump can read what the game said.
// Lines often carry text from outside (a saved name, a reply, a file name), so every
// control byte is written as an escape here, where no caller can forget it: such text
// can never end a line early, forge another one or send commands to a terminal. The
// game's own lines hold no control bytes and come out exactly as written.
#include "engine/log.h"

#include "engine/recent.h"

#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
// The tail of the log: a game that runs for days, or a script that types megabytes,
// keeps a bounded amount of it.
struct KeptLines {
    Recent<LogLine> lines{kKeptLogLines};
    std::size_t bytes = 0;

    static std::size_t sizeOf(const LogLine& line) { return line.tag.size() + line.text.size(); }
    void add(LogLine line) {
        bytes += sizeOf(line);
        const std::size_t droppedBefore = lines.dropped();
        lines.push_back(std::move(line));
        if (lines.dropped() != droppedBefore) recount();  // a block of old lines went
        if (bytes > kKeptLogBytes + kKeptLogBytes / 4) dropToBytes();
    }
    void recount() {
        bytes = 0;
        for (const auto& kept : lines.entries()) bytes += sizeOf(kept);
    }
    // Drops the oldest lines until the rest fits in kKeptLogBytes (the newest always stays).
    void dropToBytes() {
        std::size_t drop = 0;
        const auto& all = lines.entries();
        while (drop + 1 < all.size() && bytes > kKeptLogBytes) bytes -= sizeOf(all[drop++]);
        lines.dropOldest(drop);
    }
};
KeptLines& kept() {
    static KeptLines lines;
    return lines;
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
    kept().add(std::move(line));
}

const std::vector<LogLine>& logLines() { return kept().lines.entries(); }
std::size_t droppedLogLines() { return kept().lines.dropped(); }
void clearLog() { kept() = KeptLines{}; }
void setLogMuted(bool m) { muted = m; }
void setThreadLogSilenced(bool s) { silenced = s; }

}  // namespace engine
