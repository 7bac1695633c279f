// The log as a player's terminal shows it: outside text (a saved name, a reply, a file
// name) can never end a line early or forge another, and the game's own lines, Korean
// ones included, come out exactly as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"

namespace {

struct LogCase {
    const char* name;
    std::string outside;  // text logged with "%s"
    std::string kept;     // the line as kept and shown
};

TEST(Log, OutsideTextHasItsControlBytesEscapedAndNothingElse) {
    const std::vector<LogCase> cases = {
        {"plain", "kim", "kim"},
        {"hangul", "\xEC\x9D\xB4\xEB\xA6\x84", "\xEC\x9D\xB4\xEB\xA6\x84"},
        {"forged line", "kim\x1b[2J\n[engine] preferences saved", "kim\\x1b[2J\\n[engine] preferences saved"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"bell and delete", "\x07x\x7f", "\\x07x\\x7f"},
        {"backslash and quotes", "C:\\saves \"x\"", "C:\\saves \"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::clearLog();
        engine::setLogMuted(false);
        testing::internal::CaptureStderr();
        engine::log("Quarvo", "%s", c.outside.c_str());
        const std::string shown = testing::internal::GetCapturedStderr();
        engine::setLogMuted(true);
        ASSERT_EQ(engine::logLines().size(), 1u);
        EXPECT_EQ(engine::logLines()[0].text, c.kept);
        EXPECT_EQ(shown, "[Quarvo] " + c.kept + "\n") << "one line on the terminal";
    }
}

TEST(Log, TheGamesOwnLinesStayAsWritten) {
    engine::setLogMuted(true);
    engine::clearLog();
    engine::log("Quarvo", "게임오버!");
    engine::log("Quarvo", "bgmnum=%d", 2);
    engine::log("Quarvo", "중복된 이름. 등록실패");
    ASSERT_EQ(engine::logLines().size(), 3u);
    EXPECT_EQ(engine::logLines()[0].text, "게임오버!");
    EXPECT_EQ(engine::logLines()[1].text, "bgmnum=2");
    EXPECT_EQ(engine::logLines()[2].text, "중복된 이름. 등록실패");
}

// However long a run, the log keeps a bounded tail with the newest line in it.
struct FloodCase {
    const char* name;
    std::size_t lineBytes;
    std::size_t lines;
};

TEST(Log, KeepsABoundedTailOfALongRun) {
    const std::vector<FloodCase> cases = {
        {"few short lines", 10, 100},
        {"many short lines", 10, 3 * engine::kKeptLogLines},
        {"long lines", 2000, 3000},
        {"long lines just over the byte bound", 2000, 700},
    };
    engine::setLogMuted(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::clearLog();
        const std::string text(c.lineBytes, 'k');
        for (std::size_t n = 1; n <= c.lines; ++n) engine::log("Quarvo", "%zu %s", n, text.c_str());
        const auto& kept = engine::logLines();
        std::size_t bytes = 0;
        for (const auto& line : kept) bytes += line.tag.size() + line.text.size();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back().text.substr(0, kept.back().text.find(' ')), std::to_string(c.lines)) << "the newest";
        EXPECT_LE(kept.size(), engine::kKeptLogLines + engine::kKeptLogLines / 4);
        if (kept.size() > 1) {
            EXPECT_LE(bytes, engine::kKeptLogBytes + engine::kKeptLogBytes / 4);
        }
        EXPECT_EQ(kept.size() + engine::droppedLogLines(), c.lines) << "every line kept or counted";
        if (c.lines <= 100) {
            EXPECT_EQ(engine::droppedLogLines(), 0u);
        }
    }
    engine::clearLog();
}

}  // namespace
