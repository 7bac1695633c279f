// Any script the headless reader accepts, played against the whole game: touches,
// taps, the back key, waits and settles in any order, on the title, the board and the
// ranking screen alike. The game must take all of it without a fault. Files are never
// written (dump and shot lines are skipped) and long waits are cut short, so an input
// plays in a moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzGame.h"
#include "headless/Script.h"
#include "headless/ScriptRunner.h"

namespace {

constexpr float kLongestWait = 2.0f;
constexpr std::size_t kMostCommands = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<headless::ScriptCommand> commands;
    headless::ScriptError error;
    if (!headless::parseScript(std::string(reinterpret_cast<const char*>(data), size), commands, error)) return 0;
    if (commands.size() > kMostCommands) commands.resize(kMostCommands);

    // Every input starts from a freshly opened app, so a fault replays from its input alone.
    fuzzgame::stopGame();
    fuzzgame::emptyWorkFolder();
    fuzzgame::startGame();
    headless::ScriptRunner runner;
    for (headless::ScriptCommand command : commands) {
        using headless::CommandKind;
        if (command.kind == CommandKind::Dump || command.kind == CommandKind::Shot) continue;
        if (command.kind == CommandKind::Wait) command.seconds = std::min(command.seconds, kLongestWait);
        if (command.kind == CommandKind::Settle) {
            runner.settle(kLongestWait);
            continue;
        }
        FUZZ_CHECK(runner.runOne(command, error));
    }
    FUZZ_CHECK(engine::director().runningScene() != nullptr);
    fuzzgame::stopGame();
    return 0;
}
