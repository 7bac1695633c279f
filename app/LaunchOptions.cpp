#include "app/LaunchOptions.h"

#include <SDL.h>

#include <charconv>
#include <filesystem>
#include <random>

#include "game/Settings.h"

namespace app {

namespace {
constexpr int kMaxScreenSide = 16384;

bool readWhole(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}
}  // namespace

const char* launchUsage() {
    return "usage: quarvo [--headless] [--screen WxH] [--prefs FILE] [--seed N]\n"
           "              [--ranking-url URL] [--more-games-url URL] [--resources DIR]\n"
           "              [--script FILE|-]\n";
}

bool parseScreenSize(const std::string& text, engine::Size& out) {
    std::size_t cross = text.find('x');
    if (cross == std::string::npos) return false;
    long long width = 0, height = 0;
    if (!readWhole(text.substr(0, cross), 1, kMaxScreenSide, width)) return false;
    if (!readWhole(text.substr(cross + 1), 1, kMaxScreenSide, height)) return false;
    out = {static_cast<float>(width), static_cast<float>(height)};
    return true;
}

bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error) {
    out = LaunchOptions{};
    bool screenGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--screen") {
            screenGiven = true;
            if (!value(text)) return false;
            if (!parseScreenSize(text, out.screen)) {
                error = "--screen wants WIDTHxHEIGHT in pixels, e.g. 640x1136, not '" + text + "'";
                return false;
            }
        } else if (arg == "--prefs") {
            if (!value(out.prefsFile)) return false;
        } else if (arg == "--seed") {
            long long seed = 0;
            if (!value(text)) return false;
            if (!readWhole(text, 0, 4294967295LL, seed)) {
                error = "--seed wants a whole number from 0 to 4294967295, not '" + text + "'";
                return false;
            }
            out.seed = static_cast<std::uint32_t>(seed);
            out.seedGiven = true;
        } else if (arg == "--ranking-url") {
            if (!value(text)) return false;
            out.rankingUrl = text;
        } else if (arg == "--more-games-url") {
            if (!value(text)) return false;
            out.moreGamesUrl = text;
        } else if (arg == "--resources") {
            if (!value(out.resourceDir)) return false;
        } else if (arg == "--script") {
            if (!value(text)) return false;
            out.script = text;
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    if (!out.headless && (out.script || screenGiven)) {
        // A window takes its screen from the display and its input from the player.
        error = std::string(out.script ? "--script" : "--screen") + " is for the headless mode: add --headless";
        return false;
    }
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
