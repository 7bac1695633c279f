// The launch options' values and what they set: the rules of a screen size and a seed,
// the resource folder, the window's seed and the address overrides. Shared by the
// desktop's command line (LaunchOptions.cpp) and the page's options (app/WebMain.cpp).
#include "app/LaunchOptions.h"

#include <SDL.h>

#include <charconv>
#include <filesystem>
#include <random>

#include "game/Settings.h"

namespace app {

namespace {
bool readWhole(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}
}  // namespace

bool parseScreenSize(const std::string& text, engine::Size& out) {
    std::size_t cross = text.find('x');
    if (cross == std::string::npos) return false;
    long long width = 0, height = 0;
    if (!readWhole(text.substr(0, cross), 1, kMaxScreenSide, width)) return false;
    if (!readWhole(text.substr(cross + 1), 1, kMaxScreenSide, height)) return false;
    out = {static_cast<float>(width), static_cast<float>(height)};
    return true;
}

bool parseSeed(const std::string& text, std::uint32_t& out) {
    long long seed = 0;
    if (!readWhole(text, 0, kMaxSeed, seed)) return false;
    out = static_cast<std::uint32_t>(seed);
    return true;
}

std::string findResourceDir(const std::string& given) {
    if (!given.empty()) return given;
    std::error_code ec;
    if (std::filesystem::is_directory(QUARVO_DEFAULT_RESOURCE_DIR, ec)) return QUARVO_DEFAULT_RESOURCE_DIR;
    if (char* base = SDL_GetBasePath()) {
        std::string nextToProgram = std::string(base) + "resources";
        SDL_free(base);
        if (std::filesystem::is_directory(nextToProgram, ec)) return nextToProgram;
    }
    return QUARVO_DEFAULT_RESOURCE_DIR;
}

std::uint32_t windowedSeed(const LaunchOptions& options) {
    if (options.seedGiven) return options.seed;
    std::random_device entropy;
    return entropy();
}

void applySettingOverrides(const LaunchOptions& options) {
    if (options.rankingUrl) {
        std::string url = *options.rankingUrl;
        // The server's script paths are appended with their own slash.
        while (!url.empty() && url.back() == '/') url.pop_back();
        gameSettings().rankingBaseUrl = url;
    }
    if (options.moreGamesUrl) gameSettings().moreGamesUrl = *options.moreGamesUrl;
}

}  // namespace app
