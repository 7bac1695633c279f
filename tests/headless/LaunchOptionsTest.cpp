// The quarvo command line: what each option sets, and the message for a bad one.
#include <gtest/gtest.h>

#include "app/LaunchOptions.h"
#include "game/Settings.h"

namespace platformtest {
namespace {

using Args = std::vector<std::string>;

TEST(LaunchOptions, ReadsEveryOption) {
    app::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(app::parseLaunchOptions(
        {"--headless", "--screen", "1080x1920", "--prefs", "/tmp/p.json", "--seed", "4294967295", "--ranking-url",
         "http://127.0.0.1:9000/", "--more-games-url", "https://example.org/store", "--resources", "/tmp/res",
         "--script", "-"},
        o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.screen.width, 1080.0f);
    EXPECT_EQ(o.screen.height, 1920.0f);
    EXPECT_EQ(o.prefsFile, "/tmp/p.json");
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.resourceDir, "/tmp/res");
    EXPECT_EQ(o.script, "-");

    // The addresses go into the game's settings; the server's paths bring their own slash.
    GameSettings saved = gameSettings();
    app::applySettingOverrides(o);
    EXPECT_EQ(gameSettings().rankingBaseUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(gameSettings().moreGamesUrl, "https://example.org/store");
    gameSettings() = saved;
}

TEST(LaunchOptions, DefaultsSuitTheWindowedGame) {
    app::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(app::parseLaunchOptions({}, o, error));
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.screen.width, 640.0f);
    EXPECT_EQ(o.screen.height, 1136.0f);
    EXPECT_EQ(o.seed, 1u);
    EXPECT_FALSE(o.script.has_value());
    EXPECT_FALSE(o.rankingUrl.has_value());
}

TEST(LaunchOptions, AWindowDealsFreshBlocksUnlessASeedIsGiven) {
    app::LaunchOptions plain;
    std::string error;
    ASSERT_TRUE(app::parseLaunchOptions({}, plain, error));
    // Four fresh 32-bit seeds that all agree would mean the seed is fixed.
    std::uint32_t first = app::windowedSeed(plain);
    bool differs = false;
    for (int i = 0; i < 3; ++i) differs = differs || app::windowedSeed(plain) != first;
    EXPECT_TRUE(differs);

    app::LaunchOptions seeded;
    ASSERT_TRUE(app::parseLaunchOptions({"--seed", "1"}, seeded, error));
    EXPECT_EQ(app::windowedSeed(seeded), 1u);
    EXPECT_EQ(app::windowedSeed(seeded), 1u);
}

TEST(LaunchOptions, RejectsBadArgumentsWithAMessage) {
    struct Case {
        Args args;
        const char* messagePart;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--headless", "--screen"}, "--screen needs a value"},
        {{"--headless", "--screen", "640"}, "WIDTHxHEIGHT"},
        {{"--headless", "--screen", "0x1136"}, "WIDTHxHEIGHT"},
        {{"--headless", "--screen", "-640x1136"}, "WIDTHxHEIGHT"},
        {{"--headless", "--screen", "640x1136x2"}, "WIDTHxHEIGHT"},
        {{"--headless", "--screen", "99999x1136"}, "WIDTHxHEIGHT"},
        {{"--seed", "-1"}, "--seed wants"},
        {{"--seed", "4294967296"}, "--seed wants"},
        {{"--seed", "7x"}, "--seed wants"},
        {{"--prefs"}, "--prefs needs a value"},
        {{"--script", "play.txt"}, "add --headless"},
        {{"--screen", "640x1136"}, "add --headless"},
    };
    for (const Case& c : cases) {
        app::LaunchOptions o;
        std::string error;
        EXPECT_FALSE(app::parseLaunchOptions(c.args, o, error)) << c.messagePart;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platformtest
