// The headless mode's script reader: any text is either a list of commands whose values
// all lie in range, or one error naming a line of the script and what is wrong there.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "headless/Script.h"

namespace {

// The switch has no default, so a kind without a case here gets only the line check.
void checkCommand(const headless::ScriptCommand& cmd, int lines) {
    using headless::CommandKind;
    FUZZ_CHECK(cmd.line >= 1 && cmd.line <= lines);
    switch (cmd.kind) {
        case CommandKind::Down:
        case CommandKind::Move:
        case CommandKind::Up:
        case CommandKind::Cancel:
            // Touch commands carry an id as well as a point, so after the id check they fall
            // through to the coordinate check that Tap shares.
            FUZZ_CHECK(cmd.touchId >= 0 && cmd.touchId <= headless::kMaxTouchId);
            [[fallthrough]];
        case CommandKind::Tap:
            FUZZ_CHECK(std::isfinite(cmd.x) && std::isfinite(cmd.y));
            break;
        case CommandKind::Wait:
            FUZZ_CHECK(std::isfinite(cmd.seconds));
            FUZZ_CHECK(cmd.seconds >= 0.0f && cmd.seconds <= headless::kMaxWaitSeconds);
            break;
        case CommandKind::Dump:
        case CommandKind::Shot:
            FUZZ_CHECK(!cmd.file.empty());
            FUZZ_CHECK(cmd.file.find('\n') == std::string::npos);
            break;
        case CommandKind::Key:
            FUZZ_CHECK(cmd.key != engine::KeyCode::Other);
            // The key's name must lead back to the same key, so two keys sharing one name would
            // fail here.
            FUZZ_CHECK(engine::keyNamed(engine::keyName(cmd.key)) == cmd.key);
            break;
        case CommandKind::Text:
            FUZZ_CHECK(!cmd.text.empty());
            FUZZ_CHECK(cmd.text.find('\n') == std::string::npos);
            break;
        case CommandKind::Settle:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The last line needs no newline, hence the plus one: "a\nb" has one newline and gives 2, and
    // empty input gives 1.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

    std::vector<headless::ScriptCommand> commands;
    headless::ScriptError error;
    if (headless::parseScript(text, commands, error)) {
        int previousLine = 0;
        for (const auto& cmd : commands) {
            checkCommand(cmd, lines);
            FUZZ_CHECK(cmd.line > previousLine);
            previousLine = cmd.line;
        }
    } else {
        FUZZ_CHECK(error.line >= 1 && error.line <= lines);
        FUZZ_CHECK(!error.message.empty());
    }
    return 0;
}
