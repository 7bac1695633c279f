// The launch options of the quarvo program: the desktop's command line and the page's
// options in a browser fill the same struct.
//
//   quarvo                      the game in a window
//   quarvo --headless [...]     the game with no window, no sound, a simulated clock
//
// Each option of the command line is declared once, with its range, in LaunchOptions.cpp
// (the desktop's only); `quarvo --help` lists them from those declarations. A value
// follows its option as the next argument or after an equals sign: `--seed 7` and
// `--seed=7` are the same. The values' rules and what they set are LaunchSettings.cpp's.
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
    bool seedGiven = false;    // a seed was given (--seed, or the page's)
    std::optional<std::string> rankingUrl;
    std::optional<std::string> moreGamesUrl;
    std::string resourceDir;   // empty: look for the default folder
    std::optional<std::string> script;  // "-" is standard input
    bool help = false;
    bool operator==(const LaunchOptions&) const = default;
};

// The largest screen side in pixels, and the largest seed.
inline constexpr long long kMaxScreenSide = 16384;
inline constexpr long long kMaxSeed = 4294967295LL;

// --- the command line (LaunchOptions.cpp, not in the browser build) ---
// Reads the arguments after the program name; false with a message for a bad one.
bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);

// The help printed for --help and after a bad argument, made from the declarations.
std::string launchUsage();

// --- the values and what they set (LaunchSettings.cpp) ---
// "640x1136" -> 640 × 1136; false for anything that is not two whole numbers from 1 to
// kMaxScreenSide.
bool parseScreenSize(const std::string& text, engine::Size& out);
// "7" -> 7; false for anything that is not a whole number from 0 to kMaxSeed.
bool parseSeed(const std::string& text, std::uint32_t& out);

// The resource folder to use: the one given, else the build's folder, else
// "resources" next to the executable.
std::string findResourceDir(const std::string& given);

// The seed a game in a window starts from: the one given with --seed, else a fresh one,
// so that each session deals other blocks (headless runs keep `seed` for repeatable scripts).
std::uint32_t windowedSeed(const LaunchOptions& options);

// Puts the address overrides into the game's settings.
void applySettingOverrides(const LaunchOptions& options);

}  // namespace app
