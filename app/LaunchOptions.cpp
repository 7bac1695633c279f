// The desktop's command line, read with CLI11. The library reports a refusal by throwing:
// the throwing stays in this file, which hands the game a message instead. The page has
// no command line (its options come from its script, app/WebMain.cpp), so the browser
// build leaves this file out.
#include "app/LaunchOptions.h"

#include <CLI/CLI.hpp>

#include <memory>

#include "game/Settings.h"

namespace app {

namespace {
// A check with the refusal in the game's words ("wants ..., not '7x'") and its range as
// the help shows it.
CLI::Validator wants(bool (*accepts)(const std::string&), std::string what, std::string range) {
    return CLI::Validator(
        [accepts, what](std::string& text) {
            return accepts(text) ? std::string() : "wants " + what + ", not '" + text + "'";
        },
        std::move(range));
}

bool isScreenSize(const std::string& text) {
    engine::Size size;
    return parseScreenSize(text, size);
}

bool isSeed(const std::string& text) {
    std::uint32_t seed = 0;
    return parseSeed(text, seed);
}

// The help: the usage and the two ways to run, then each option with its value's name,
// what it does and, on a line below, its range and default.
class LaunchHelp : public CLI::Formatter {
public:
    LaunchHelp() {
        column_width(26);
        label("Usage", "usage");
        label("OPTIONS", "options");
    }
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App* app, std::string name) const override {
        return CLI::Formatter::make_usage(app, std::move(name)) + "\n" + app->get_description();
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_type_size() == 0 ? "" : " " + valueName(option);
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string notes = range(option);
        if (!option->get_default_str().empty())
            notes += (notes.empty() ? "" : "; ") + std::string("default ") + option->get_default_str();
        return option->get_description() + (notes.empty() ? "" : "\n(" + notes + ")");
    }

private:
    // CLI11 writes a value's name and its checks' ranges as "N:0 to 4294967295".
    static std::string valueName(const CLI::Option* option) {
        const std::string full = option->get_type_name();
        return full.substr(0, full.find(':'));
    }
    static std::string range(const CLI::Option* option) {
        const std::string full = option->get_type_name();
        const auto colon = full.find(':');
        return colon == std::string::npos ? "" : full.substr(colon + 1);
    }
};

// Every option once: its name, its value's name, what it does, its range and default.
void declareOptions(CLI::App& app, LaunchOptions& out) {
    // --help is a flag like the others, so a bad argument beside it is still refused.
    app.set_help_flag();
    // As the player wrote it: an option given twice keeps the last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->group("options");
    app.add_flag("--help,-h", out.help, "this text")->disable_flag_override();
    app.add_flag("--headless", out.headless, "the game with no window, no sound and a simulated clock")
        ->disable_flag_override();
    app.add_option_function<std::string>(
           "--screen", [&out](const std::string& text) { parseScreenSize(text, out.screen); },
           "the headless screen, in pixels")
        ->type_name("WxH")
        ->check(wants(isScreenSize, "WIDTHxHEIGHT in pixels, e.g. 640x1136",
                      "1 to " + std::to_string(kMaxScreenSide) + " a side"))
        ->default_str(std::to_string(int(kDesignSize.width)) + "x" + std::to_string(int(kDesignSize.height)));
    app.add_option("--prefs", out.prefsFile, "the saved settings file")
        ->type_name("FILE")
        ->default_str("the player's own; headless: a scratch file");
    app.add_option_function<std::string>(
           "--seed",
           [&out](const std::string& text) {
               parseSeed(text, out.seed);
               out.seedGiven = true;
           },
           "deal the same blocks every time")
        ->type_name("N")
        ->check(wants(isSeed, "a whole number from 0 to " + std::to_string(kMaxSeed),
                      "0 to " + std::to_string(kMaxSeed)))
        ->default_str("a fresh one in a window, 1 headless");
    app.add_option_function<std::string>(
           "--ranking-url", [&out](const std::string& text) { out.rankingUrl = text; }, "the ranking server")
        ->type_name("URL")
        ->default_str(gameSettings().rankingBaseUrl);
    app.add_option_function<std::string>(
           "--more-games-url", [&out](const std::string& text) { out.moreGamesUrl = text; },
           "the page the title's More games button opens")
        ->type_name("URL")
        ->default_str(gameSettings().moreGamesUrl);
    app.add_option("--resources", out.resourceDir, "the game's images, font and sounds")
        ->type_name("DIR")
        ->default_str("the build's folder, else resources/ beside the program");
    app.add_option_function<std::string>(
           "--script", [&out](const std::string& text) { out.script = text; },
           "the headless run's script, - for standard input")
        ->type_name("FILE|-")
        ->default_str("none: the game runs 10 s");
    // Anything else is refused by name below, rather than in the library's words.
    app.allow_extras();
}

// The library's refusals in the words of this command line: "--seed: wants ..." reads
// "--seed wants ...", "--prefs: 1 required FILE missing" reads "--prefs needs a value",
// "headless was given a disallowed flag override" reads "--headless takes no value".
std::string refusalText(const CLI::Error& error) {
    const std::string text = error.what();
    const std::string flagOverride = " was given a disallowed flag override";
    if (text.size() > flagOverride.size() && text.ends_with(flagOverride))
        return "--" + text.substr(0, text.size() - flagOverride.size()) + " takes no value";
    const auto colon = text.find(": ");
    if (!text.starts_with("-") || colon == std::string::npos) return text;
    const std::string name = text.substr(0, colon);
    const std::string reason = text.substr(colon + 2);
    if (reason.starts_with("wants ")) return name + " " + reason;
    if (reason.ends_with(" missing")) return name + " needs a value";
    return text;
}

// The library reports a refusal by throwing; the game takes it back as a message here.
bool readArguments(CLI::App& app, const std::vector<std::string>& args, std::string& error) {
    // The library takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Error& refusal) {
        error = refusalText(refusal);
        return false;
    } catch (const std::exception& failure) {
        error = std::string("the command line cannot be read: ") + failure.what();
        return false;
    }
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
        error = "unknown argument '" + extras.front() + "'";
        return false;
    }
    return true;
}
}  // namespace

std::string launchUsage() {
    LaunchOptions defaults;
    CLI::App app(
        "  quarvo                    the game in a window\n"
        "  quarvo --headless [...]   the game with no window, no sound, a simulated clock\n",
        "quarvo");
    declareOptions(app, defaults);
    app.formatter(std::make_shared<LaunchHelp>());
    return app.help();
}

bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error) {
    out = LaunchOptions{};
    CLI::App app;
    declareOptions(app, out);
    if (!readArguments(app, args, error)) return false;
    const bool screenGiven = app.get_option("--screen")->count() > 0;
    if (!out.headless && (out.script || screenGiven)) {
        // A window takes its screen from the display and its input from the player.
        error = std::string(out.script ? "--script" : "--screen") + " is for the headless mode: add --headless";
        return false;
    }
    return true;
}

}  // namespace app
