// One run of the game outside a window: the engine with its recording backends (no
// window, no sound device), the app launched as a player opens it (title first), a
// simulated clock. The headless mode, the tests, the fuzz targets and the benchmarks
// all start, settle and stop the game through it. The engine runtime is one per
// process, so one session runs at a time. A session is ended by stop(), not by going
// out of scope: a process may end with its game still running, after the engine's own
// statics are gone.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geometry.h"
#include "game/DesignSize.h"
#include "headless/ScriptRunner.h"

namespace headless {

struct SessionOptions {
    std::string resourceDir;      // the game's images, font and sounds
    std::string preferencesFile;  // the preference store of this run
    std::uint32_t seed = 1;
    engine::Size screen = kDesignSize;
    // Answers the app's calls into the Java activity as the desktop program does.
    bool desktopJava = false;
};

class Session {
public:
    // Starts the engine and launches the app; a game still running is stopped first.
    void start(const SessionOptions& options);
    // Advances the clock until nothing but endless actions runs, no fade runs and no
    // request is out, holding the clock to real time while a request is out (so a
    // reply from a server on this machine comes within the wait a real game gives it).
    // False when that did not happen within the limit (simulated seconds).
    bool settle(float limitSeconds = kSettleLimitSeconds);
    // Stops the engine and drops the shared state; what was saved stays saved.
    void stop();
};

}  // namespace headless
