// The command line of the quarvo program.
//
//   quarvo                      the game in a window
//   quarvo --headless [...]     the game with no window, no sound, a simulated clock
//
// Options: --screen WxH, --prefs FILE, --seed N, --ranking-url URL, --more-games-url URL,
// --resources DIR, --script FILE (or - for standard input).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "game/DesignSize.h"

namespace app {

struct LaunchOptions {
    bool headless = false;
    engine::Size screen = kDesignSize;
    std::string prefsFile;     // empty: the per-user default
    std::uint32_t seed = 1;    // headless runs deal the same blocks every time
    bool seedGiven = false;    // --seed was on the command line
    std::optional<std::string> rankingUrl;
    std::optional<std::string> moreGamesUrl;
    std::string resourceDir;   // empty: look for the default folder
    std::optional<std::string> script;  // "-" is standard input
    bool help = false;
};

// Reads the arguments after the program name; false with a message for a bad one.
bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);

// The usage text printed for --help and after a bad argument.
const char* launchUsage();

// "640x1136" -> 640 × 1136; false for anything that is not two positive whole numbers.
bool parseScreenSize(const std::string& text, engine::Size& out);

// The resource folder to use: the one given, else the build's folder, else
// "resources" next to the executable.
std::string findResourceDir(const std::string& given);

// The seed a game in a window starts from: the one given with --seed, else a fresh one,
// so that each session deals other blocks (headless runs keep `seed` for repeatable scripts).
std::uint32_t windowedSeed(const LaunchOptions& options);

// Puts the address overrides into the game's settings.
void applySettingOverrides(const LaunchOptions& options);

}  // namespace app
