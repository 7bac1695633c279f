// The whole game headless for a fuzz target: the engine with its recording backends, the
// real resources, a preference file of the target's own in memory, and a ranking server
// address where nothing listens (a request fails at once and never leaves the machine).
// The runtime is started again every so many inputs, so what the engine keeps for
// tests (log lines, finished requests, message boxes) stays small over a long run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "game/Settings.h"
#include "headless/Session.h"

namespace fuzzgame {

inline constexpr int kInputsPerRuntime = 200;

// The folder of this fuzzing process, in memory when the machine has /dev/shm (saves sync).
inline std::filesystem::path workFolder() {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    return base / ("quarvo-game-fuzz-" + std::to_string(::getpid()));
}

// Nothing of a run stays behind in the machine's memory.
inline void removeWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(workFolder(), ec);
}

// An empty folder for the next input; the first call also arranges the clean-up.
inline void emptyWorkFolder() {
    static const bool cleanUpArranged = std::atexit(removeWorkFolder) == 0;
    (void)cleanUpArranged;
    removeWorkFolder();
    std::filesystem::create_directories(workFolder());
}

inline std::string preferencesFile() { return (workFolder() / "preferences.json").string(); }

inline headless::Session& session() {
    static headless::Session game;
    return game;
}

inline void stopGame() { session().stop(); }

// Makes sure a runtime runs, restarting it now and then; the game is launched (title).
inline void startGame() {
    static int inputs = 0;
    if (engine::runtimeStarted() && ++inputs % kInputsPerRuntime != 0) {
        engine::clearLog();
        return;
    }
    stopGame();
    if (!std::filesystem::exists(workFolder())) emptyWorkFolder();
    engine::setLogMuted(true);
    gameSettings().rankingBaseUrl = "http://127.0.0.1:9";
    headless::SessionOptions options;
    options.resourceDir = QUARVO_DEFAULT_RESOURCE_DIR;
    options.preferencesFile = preferencesFile();
    session().start(options);
}

// Steps frames until nothing finite runs and no request is out (at most 10 simulated
// seconds), as the headless mode's `settle` does.
inline void settle(float limitSeconds = 10.0f) { session().settle(limitSeconds); }

}  // namespace fuzzgame
