// The quarvo command line: what each option sets, and the message for a bad one.
#include <gtest/gtest.h>

#include "app/LaunchOptions.h"
#include "game/Settings.h"

namespace platformtest {
namespace {

using Args = std::vector<std::string>;

// Parsing and applying are separate steps: parseLaunchOptions only fills the struct, and the two
// addresses reach the game's settings when applySettingOverrides is called on it.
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
    // 4294967295 is 2^32 - 1, the largest seed that fits; the table of bad arguments below refuses
    // 4294967296, one more.
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.resourceDir, "/tmp/res");
    EXPECT_EQ(o.script, "-");

    // The addresses go into the game's settings; the server's paths bring their own slash.
    GameSettings saved = gameSettings();
    // This writes to settings shared by the whole process, which is why a copy was taken just
    // before.
    app::applySettingOverrides(o);
    EXPECT_EQ(gameSettings().rankingBaseUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(gameSettings().moreGamesUrl, "https://example.org/store");
    // The checks above are EXPECTs, which carry on after a failure, so the old settings are put
    // back even then. An ASSERT there would return first and leave these addresses to later tests.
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
    // An empty optional means the option was not given, which differs from every value it could
    // hold.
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
    // Once one seed differs, the || stops further calls. If the seeds are drawn evenly, three in a
    // row equal to the first have a chance of 1 in 2^96.
    for (int i = 0; i < 3; ++i) differs = differs || app::windowedSeed(plain) != first;
    EXPECT_TRUE(differs);

    app::LaunchOptions seeded;
    // The seed given here is also the default, 1. So windowedSeed has to know whether --seed was
    // given; comparing the value with the default would not tell.
    ASSERT_TRUE(app::parseLaunchOptions({"--seed", "1"}, seeded, error));
    EXPECT_EQ(app::windowedSeed(seeded), 1u);
    // A second call must give the same seed again, unlike the fresh ones above.
    EXPECT_EQ(app::windowedSeed(seeded), 1u);
}

TEST(LaunchOptions, RejectsBadArgumentsWithAMessage) {
    struct Case {
        Args args;
        // Only a part of the message is compared, so the wording around it may change.
        const char* messagePart;
    };
    // The cases cover both ends of a range, a value missing at the end of the line or after "=",
    // and trailing characters such as "7x". A side of 99999 is over the limit of 16384 that the
    // help shows. The "add --headless" cases have values that are good in themselves and fail only
    // because that switch is absent.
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
        {{"--screen=640x1136"}, "add --headless"},
        {{"--headless", "--screen=0x1136"}, "WIDTHxHEIGHT"},
        {{"--seed="}, "--seed needs a value"},
        {{"--seed", "5", "--seed"}, "--seed needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"stray"}, "unknown argument 'stray'"},
        {{"--bogus=1"}, "unknown argument '--bogus=1'"},
    };
    for (const Case& c : cases) {
        // New options and a new message for each case, so nothing left by an earlier one can
        // satisfy the checks.
        app::LaunchOptions o;
        std::string error;
        EXPECT_FALSE(app::parseLaunchOptions(c.args, o, error)) << c.messagePart;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// Every option reads the same written "--option=value" as "--option value".
TEST(LaunchOptions, ReadsAValueJoinedByAnEqualsSignAsASpacedOne) {
    struct Case {
        const char* name;
        Args spaced;
        Args joined;
    };
    // The values with a "=" inside show that only the first one splits: "--prefs=/tmp/p=1.json"
    // gives /tmp/p=1.json. The screen and script cases carry --headless because they are refused
    // without it.
    const Case cases[] = {
        {"screen", {"--headless", "--screen", "1080x1920"}, {"--headless", "--screen=1080x1920"}},
        {"prefs", {"--prefs", "/tmp/p=1.json"}, {"--prefs=/tmp/p=1.json"}},
        {"seed", {"--seed", "77"}, {"--seed=77"}},
        {"ranking url", {"--ranking-url", "http://127.0.0.1:9000/?a=b"}, {"--ranking-url=http://127.0.0.1:9000/?a=b"}},
        {"more games url", {"--more-games-url", "https://example.org/"}, {"--more-games-url=https://example.org/"}},
        {"resources", {"--resources", "/tmp/res"}, {"--resources=/tmp/res"}},
        {"script", {"--headless", "--script", "-"}, {"--headless", "--script=-"}},
        {"a lone dash", {"--prefs", "-"}, {"--prefs=-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::LaunchOptions spaced, joined;
        std::string error;
        ASSERT_TRUE(app::parseLaunchOptions(c.spaced, spaced, error)) << error;
        ASSERT_TRUE(app::parseLaunchOptions(c.joined, joined, error)) << error;
        EXPECT_TRUE(joined == spaced);
        // Two parses that both ignored the option would also be equal. For this check to work, a
        // new case needs a value other than the default, as 77 is for the seed, whose default is
        // 1.
        EXPECT_FALSE(joined == app::LaunchOptions{}) << "the value was read";
    }

    // Joined, a value may even look like an option.
    app::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(app::parseLaunchOptions({"--prefs=--odd.json"}, o, error)) << error;
    EXPECT_EQ(o.prefsFile, "--odd.json");
}

// The help comes from the declarations: each option with its value's name, its range and
// its default.
TEST(LaunchOptions, TheHelpShowsEveryOptionWithItsValueRangeAndDefault) {
    const std::string help = app::launchUsage();
    // The ranges and defaults are spelled out here, so a changed limit or default must be changed
    // in this list as well as in the tests above.
    for (const char* shown : {"--help", "--headless", "--screen WxH", "1 to 16384 a side", "default 640x1136",
                              "--prefs FILE", "--seed N", "0 to 4294967295", "--ranking-url URL",
                              "default http://127.0.0.1:8088", "--more-games-url URL", "--resources DIR",
                              "--script FILE|-"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown << " is not in:\n" << help;
}

}  // namespace
}  // namespace platformtest
