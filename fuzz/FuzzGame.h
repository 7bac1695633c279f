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

#include "app/QuarvoApp.h"
#include "app/Settings.h"
#include "engine/engine.h"
#include "state/SingleTon.h"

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

inline void stopGame() {
    if (engine::runtimeStarted()) engine::stopRuntime();
    SingleTon::discard();
}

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
    engine::RuntimeConfig config;
    config.resourceDir = QUARVO_DEFAULT_RESOURCE_DIR;
    config.preferencesFile = preferencesFile();
    engine::startRuntime(std::move(config));
    nativeEntry().onLaunch();
}

// Steps frames until nothing finite runs and no request is out (bounded).
inline void settle(int maxFrames = 600) {
    auto& d = engine::director();
    for (int f = 0; f < maxFrames; ++f) {
        if (d.actions().finiteCount() == 0 && !d.transitioning() && engine::httpClient().pending() == 0) return;
        d.step(1.0f / 60.0f);
    }
}

}  // namespace fuzzgame
